/*
 * Tests a builder that turns single vertices into mesh surfaces. begin opens it, the attribute
 * setters change current values, add_vertex copies these into a list, and index, deindex,
 * generate_normals and generate_tangents rewrite the list until commit makes a surface of it. The
 * first vertex locks the set of attributes and clear closes the tool, so the order of calls
 * matters in nearly all tests. Refused calls are recognised by the exact text of the reported
 * condition, so rewording a condition breaks tests here. Results that are hard to state by hand
 * are compared with meshoptimizer and numpy. The last tests rebuild the tangents of whole meshes.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/hashfuncs.h"
#include "scene/resources/primitive_meshes.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/surface_test_support.h"
#include "tests/test_utils.h"

#ifdef ZARVO_HAS_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

using namespace surface_test;

namespace {

typedef SurfaceTool::Vertex STVertex;

// Takes a copy that can be indexed. It does not follow the tool, so a test has to call this again
// after each operation that rewrites the vertices.
std::vector<STVertex> vertices_of(const Ref<SurfaceTool> &p_tool) {
	return list_of(p_tool->get_vertex_array());
}

std::vector<int> indices_of(const Ref<SurfaceTool> &p_tool) {
	return list_of(p_tool->get_index_array());
}

// googletest can compare and print standard vectors, so the engine's vectors are copied into them
// before a check.
std::vector<int> std_ints(const Vector<int> &p_values) {
	std::vector<int> out;
	for (int i = 0; i < p_values.size(); i++) {
		out.push_back(p_values[i]);
	}
	return out;
}

std::vector<float> std_floats(const Vector<float> &p_values) {
	std::vector<float> out;
	for (int i = 0; i < p_values.size(); i++) {
		out.push_back(p_values[i]);
	}
	return out;
}

// The opposite direction: lets a test write bone lists in braces and hand them to the engine.
Vector<int> vints(const std::vector<int> &p_values) {
	Vector<int> out;
	for (int v : p_values) {
		out.push_back(v);
	}
	return out;
}

Vector<float> vfloats(const std::vector<float> &p_values) {
	Vector<float> out;
	for (float v : p_values) {
		out.push_back(v);
	}
	return out;
}

// Compares each component by itself, so a failure shows which axis is off.
void expect_near(const Vector3 &p_a, const Vector3 &p_b, float p_eps = 1e-5f) {
	EXPECT_NEAR(p_a.x, p_b.x, p_eps);
	EXPECT_NEAR(p_a.y, p_b.y, p_eps);
	EXPECT_NEAR(p_a.z, p_b.z, p_eps);
}

} // namespace

// Gives the tests fresh tools. Being static, the helpers keep no state between calls, and each
// returned tool belongs to the test that asked for it.
class SurfaceToolTest : public SurfaceFixture {
protected:
	static Ref<SurfaceTool> tool() {
		Ref<SurfaceTool> st;
		st.create_new();
		return st;
	}

	// An open triangle tool holding the positions given, nothing else set.
	static Ref<SurfaceTool> triangles(const std::vector<Vector3> &p_positions) {
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		// The first of these calls locks the format to positions alone, so attribute setters are
		// refused on the returned tool unless the list was empty.
		for (const Vector3 &p : p_positions) {
			st->add_vertex(p);
		}
		return st;
	}
};

// ---- Construction, opening and clearing ----

TEST_F(SurfaceToolTest, NewToolAndRegistration) {
	const Ref<SurfaceTool> st = tool();
	EXPECT_FALSE(st->is_begun());
	// A new tool is not waiting for its first vertex; begin is what turns this flag on.
	EXPECT_FALSE(st->is_first());
	EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_LINES);
	EXPECT_EQ(st->get_format(), 0);
	EXPECT_TRUE(st->get_material().is_null());
	EXPECT_TRUE(st->get_vertex_array().empty());
	EXPECT_TRUE(st->get_index_array().empty());
	EXPECT_EQ(st->get_smooth_groups().size(), 0);
	EXPECT_TRUE(st->is_class("Reference"));
	EXPECT_FALSE(st->is_class("Resource"));

	Object *made = ClassDB::instance("SurfaceTool");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->get_class(), String("SurfaceTool"));
	// instance returned a plain pointer, and the Ref takes over the object so that it is released
	// at the end of the test.
	Ref<SurfaceTool> held(Object::cast_to<SurfaceTool>(made));

	// These names are the scripting interface. Renaming a C++ method without its binding would go
	// unnoticed by the other tests, which mostly call the tool directly.
	const char *methods[] = { "begin", "add_vertex", "add_color", "add_normal", "add_tangent", "add_uv", "add_uv2",
		"add_bones", "add_weights", "add_smooth_group", "add_triangle_fan", "add_index", "index", "deindex",
		"generate_normals", "generate_tangents", "set_material", "clear", "create_from", "create_from_blend_shape",
		"append_from", "commit", "commit_to_arrays" };
	for (const char *m : methods) {
		EXPECT_TRUE(ClassDB::has_method("SurfaceTool", m)) << m;
	}
	const MethodBind *commit = ClassDB::get_method("SurfaceTool", "commit");
	ASSERT_NE(commit, nullptr);
	ASSERT_EQ(commit->get_default_arguments().size(), 2);
	const Vector<Variant> &defaults = commit->get_default_arguments();
	// The flag default is accepted in either slot, so the test does not depend on the order in
	// which the binding stores its defaults.
	EXPECT_TRUE(int64_t(defaults[0]) == 97280 || int64_t(defaults[1]) == 97280);
	EXPECT_EQ(ClassDB::get_method("SurfaceTool", "add_triangle_fan")->get_default_arguments().size(), 5);
	EXPECT_EQ(ClassDB::get_method("SurfaceTool", "generate_normals")->get_default_arguments().size(), 1);
}

// Goes through call by name, so the arguments travel as Variants and have to be converted to the
// types the tool takes.
TEST_F(SurfaceToolTest, ScriptCallsReachTheTool) {
	Ref<SurfaceTool> st = tool();
	st->call("begin", int(Mesh::PRIMITIVE_TRIANGLES));
	st->call("add_bones", ints({ 3, 5 }));
	st->call("add_weights", reals({ 0.25f, 0.75f }));
	st->call("add_vertex", Vector3(1, 2, 3));
	ASSERT_EQ(vertices_of(st).size(), 1u);
	EXPECT_EQ(std_ints(vertices_of(st)[0].bones), (std::vector<int>{ 3, 5, 0, 0 }));
	const Array arrays = st->call("commit_to_arrays");
	// Bones are written as one flat list with four entries a vertex, and the two missing ones are
	// filled with 0.
	EXPECT_EQ(list_of(PoolIntArray(arrays[Mesh::ARRAY_BONES])), (std::vector<int>{ 3, 5, 0, 0 }));
}

// Runs each building call on a tool that was never opened, expects one report from each, and then
// opens the tool to see whether anything was stored after all.
TEST_F(SurfaceToolTest, ClosedToolRefusesEveryBuildingCall) {
	const Ref<SurfaceTool> st = tool();
	const std::vector<std::function<void()>> calls = {
		[&] { st->add_vertex(Vector3()); },
		[&] { st->add_color(Color(1, 0, 0)); },
		[&] { st->add_normal(Vector3(0, 1, 0)); },
		[&] { st->add_tangent(Plane(1, 0, 0, 1)); },
		[&] { st->add_uv(Vector2(1, 1)); },
		[&] { st->add_uv2(Vector2(1, 1)); },
		[&] { st->add_bones(vints({ 1 })); },
		[&] { st->add_weights(vfloats({ 1 })); },
		[&] { st->add_smooth_group(true); },
		[&] { st->add_index(0); },
		[&] { st->add_triangle_fan(Vector<Vector3>()); },
	};
	for (size_t i = 0; i < calls.size(); i++) {
		ReportCapture capture;
		calls[i]();
		ASSERT_EQ(capture.count(), 1u) << i;
		EXPECT_EQ(capture.last().condition, "Condition \"!begun\" is true.") << i;
	}
	// A refused setter must not leave its format bit behind, or a later commit would write an
	// array nobody asked for.
	EXPECT_EQ(st->get_format(), 0);
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_vertex(Vector3());
	// The colour was not stored: the new vertex has the initial one.
	EXPECT_EQ(vertices_of(st)[0].color, Color(0, 0, 0, 1));
	// set_material needs no open tool.
	const Ref<Material> m = new_material();
	// clear closes the tool again, so the material is set on a closed tool that has nothing else
	// in it.
	st->clear();
	st->set_material(m);
	EXPECT_EQ(st->get_material(), m);
}

TEST_F(SurfaceToolTest, FirstVertexLocksTheFormat) {
	// Each row pairs a setter with the condition reported when that setter comes too late.
	struct Case {
		const char *condition;
		std::function<void(const Ref<SurfaceTool> &)> set;
	};
	const Case cases[] = {
		{ "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_COLOR)\" is true.",
				[](const Ref<SurfaceTool> &t) { t->add_color(Color(1, 0, 0)); } },
		{ "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_NORMAL)\" is true.",
				[](const Ref<SurfaceTool> &t) { t->add_normal(Vector3(0, 1, 0)); } },
		{ "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_TANGENT)\" is true.",
				[](const Ref<SurfaceTool> &t) { t->add_tangent(Plane(1, 0, 0, 1)); } },
		{ "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV)\" is true.",
				[](const Ref<SurfaceTool> &t) { t->add_uv(Vector2(1, 1)); } },
		{ "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV2)\" is true.",
				[](const Ref<SurfaceTool> &t) { t->add_uv2(Vector2(1, 1)); } },
		{ "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_BONES)\" is true.",
				[](const Ref<SurfaceTool> &t) { t->add_bones(vints({ 1, 2, 3, 4 })); } },
		{ "Condition \"!first && !(format & Mesh::ARRAY_FORMAT_WEIGHTS)\" is true.",
				[](const Ref<SurfaceTool> &t) { t->add_weights(vfloats({ 1, 0, 0, 0 })); } },
	};
	for (const Case &c : cases) {
		// Locked out once a vertex exists.
		Ref<SurfaceTool> st = triangles({ Vector3() });
		{
			// The inner block ends this capture before the second half of the pass, which counts
			// reports of its own.
			ReportCapture capture;
			c.set(st);
			ASSERT_EQ(capture.count(), 1u) << c.condition;
			EXPECT_EQ(capture.last().condition, c.condition);
		}
		EXPECT_EQ(st->get_format(), Mesh::ARRAY_FORMAT_VERTEX) << c.condition;

		// Set before the first vertex, the attribute stays settable.
		st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		// Skinned vertices need both lists.
		st->add_bones(vints({ 1, 2, 3, 4 }));
		// Bones and weights are given in equal number because add_vertex refuses a vertex whose
		// two lists differ in length.
		st->add_weights(vfloats({ 1, 0, 0, 0 }));
		// Called before the first vertex, the setter adds its format bit. That bit is what lets
		// the same call through further down, after the format has been locked.
		c.set(st);
		st->add_vertex(Vector3());
		ReportCapture capture;
		c.set(st);
		st->add_vertex(Vector3(1, 0, 0));
		// Zero reports covers both the repeated setter and the second vertex.
		EXPECT_EQ(capture.count(), 0u) << c.condition;
		EXPECT_EQ(vertices_of(st).size(), 2u);
	}

	// Only later vertices take the new colour.
	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_color(Color(1, 0, 0));
	st->add_vertex(Vector3());
	// A setter only changes the current value. The first vertex took its copy when it was added
	// and stays red.
	st->add_color(Color(0, 1, 0));
	st->add_vertex(Vector3());
	EXPECT_EQ(vertices_of(st)[0].color, Color(1, 0, 0));
	EXPECT_EQ(vertices_of(st)[1].color, Color(0, 1, 0));
}

// Fills in each attribute, clears, and looks at what the next vertex receives. Colour, normal,
// tangent and both UVs live on, while bones, weights, lists, format, primitive type, smooth groups
// and material are reset.
TEST_F(SurfaceToolTest, ClearKeepsCurrentValuesButNotSkinning) {
	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_color(Color(0.5, 0.25, 1, 1));
	st->add_normal(Vector3(0, 0, 1));
	st->add_tangent(Plane(1, 0, 0, 1));
	st->add_uv(Vector2(0.5, 0.5));
	st->add_uv2(Vector2(0.25, 0.75));
	st->add_bones(vints({ 1, 2, 3, 4 }));
	st->add_weights(vfloats({ 1, 0, 0, 0 }));
	st->add_vertex(Vector3());
	st->add_index(0);
	st->add_smooth_group(true);
	st->set_material(new_material());

	st->clear();
	EXPECT_FALSE(st->is_begun());
	EXPECT_FALSE(st->is_first()); // kept from before
	EXPECT_EQ(st->get_format(), 0);
	EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_LINES);
	EXPECT_TRUE(st->get_vertex_array().empty());
	EXPECT_TRUE(st->get_index_array().empty());
	EXPECT_EQ(st->get_smooth_groups().size(), 0);
	EXPECT_TRUE(st->get_material().is_null());

	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	// clear leaves this flag alone; begin is the call that sets it.
	EXPECT_TRUE(st->is_first());
	st->add_vertex(Vector3(1, 1, 1));
	const STVertex v = vertices_of(st)[0];
	// The old values reach the new vertex although their format bits are gone, so commit would not
	// write them until the setters are called again.
	EXPECT_EQ(v.color, Color(0.5, 0.25, 1, 1));
	EXPECT_EQ(v.normal, Vector3(0, 0, 1));
	EXPECT_EQ(v.tangent, Vector3(1, 0, 0));
	EXPECT_EQ(v.uv, Vector2(0.5, 0.5));
	EXPECT_EQ(v.uv2, Vector2(0.25, 0.75));
	// Leftover bones would give the new vertex an influence list that nobody set after clear.
	EXPECT_TRUE(v.bones.empty());
	EXPECT_TRUE(v.weights.empty());
	// Format bits are not kept: only the vertex bit is set now.
	EXPECT_EQ(st->get_format(), Mesh::ARRAY_FORMAT_VERTEX);
}

TEST_F(SurfaceToolTest, BinormalFromNormalTangentAndSign) {
	struct Case {
		Vector3 normal;
		Plane tangent;
		Vector3 binormal;
	};
	// The binormal is the cross product of normal and tangent, normalised and then multiplied by
	// the tangent plane's d. In the first row (0, 0, 1) x (1, 0, 0) is (0, 1, 0), and d = -1 turns
	// it to (0, -1, 0). In the fifth row the product (0, 6, 0) is first brought to length 1.
	const Case cases[] = {
		{ Vector3(0, 0, 1), Plane(1, 0, 0, -1), Vector3(0, -1, 0) },
		{ Vector3(0, 0, 1), Plane(1, 0, 0, 1), Vector3(0, 1, 0) },
		{ Vector3(0, 0, 1), Plane(1, 0, 0, 0.5), Vector3(0, 0.5, 0) }, // d is a factor
		{ Vector3(0, 0, 1), Plane(1, 0, 0, 0), Vector3(0, 0, 0) },
		{ Vector3(0, 0, 3), Plane(2, 0, 0, 1), Vector3(0, 1, 0) }, // normalised before the factor
		{ Vector3(1, 0, 0), Plane(1, 0, 0, 1), Vector3(0, 0, 0) }, // parallel: zero stays zero
	};
	for (const Case &c : cases) {
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_normal(c.normal);
		st->add_tangent(c.tangent);
		st->add_vertex(Vector3());
		expect_near(vertices_of(st)[0].binormal, c.binormal);
	}
}

// A stored vertex has exactly four influences: shorter lists are padded with zeros, longer ones
// are cut to the strongest four and rescaled, and lists of unequal length are refused.
TEST_F(SurfaceToolTest, BonesAndWeightsBecomeFourInfluences) {
	// set_weights tells whether the weight setter is called at all, and added tells whether the
	// vertex must be accepted.
	struct Case {
		const char *what;
		std::vector<int> bones;
		std::vector<float> weights;
		bool set_weights;
		bool added;
		std::vector<int> out_bones;
		std::vector<float> out_weights;
	};
	// With five bones the kept weights 0.5, 0.2, 0.1 and 0.1 add up to 0.9 and are divided by it;
	// with six the sum is 6 + 5 + 4 + 3 = 18. A list of four is not rescaled even though it adds
	// up to 1.5. If all kept weights are zero the division is skipped, so they stay 0 and do not
	// become NaN.
	const Case cases[] = {
		{ "two padded", { 3, 5 }, { 0.25f, 0.75f }, true, true, { 3, 5, 0, 0 }, { 0.25f, 0.75f, 0, 0 } },
		{ "four kept as given", { 9, 8, 7, 6 }, { 0.1f, 0.2f, 0.3f, 0.9f }, true, true, { 9, 8, 7, 6 },
				{ 0.1f, 0.2f, 0.3f, 0.9f } },
		// The strongest four stay, strongest first, ties in the order given.
		{ "five: strongest four", { 1, 2, 3, 4, 5 }, { 0.5f, 0.1f, 0.2f, 0.1f, 0.1f }, true, true, { 1, 3, 2, 4 },
				{ 0.5f / 0.9f, 0.2f / 0.9f, 0.1f / 0.9f, 0.1f / 0.9f } },
		{ "six unnormalised", { 1, 2, 3, 4, 5, 6 }, { 1, 2, 3, 4, 5, 6 }, true, true, { 6, 5, 4, 3 },
				{ 6 / 18.0f, 5 / 18.0f, 4 / 18.0f, 3 / 18.0f } },
		{ "five all zero", { 1, 2, 3, 4, 5 }, { 0, 0, 0, 0, 0 }, true, true, { 1, 2, 3, 4 }, { 0, 0, 0, 0 } },
		{ "empty bones", {}, {}, false, true, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
		{ "count mismatch", { 1, 2, 3 }, { 0.25f, 0.25f, 0.25f, 0.25f }, true, false, {}, {} },
		{ "bones without weights", { 7 }, {}, false, false, {}, {} },
	};
	for (const Case &c : cases) {
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_bones(vints(c.bones));
		if (c.set_weights) {
			st->add_weights(vfloats(c.weights));
		}
		ReportCapture capture;
		st->add_vertex(Vector3());
		if (!c.added) {
			EXPECT_TRUE(st->get_vertex_array().empty()) << c.what;
			EXPECT_TRUE(capture.has_condition("Condition \"vtx.weights.size() != vtx.bones.size()\" is true."))
					<< c.what;
			// A refused vertex does not use up the first place, so the attributes can still be
			// changed before the next attempt.
			EXPECT_TRUE(st->is_first()) << c.what;
			continue;
		}
		EXPECT_EQ(capture.count(), 0u) << c.what;
		ASSERT_EQ(vertices_of(st).size(), 1u) << c.what;
		const STVertex v = vertices_of(st)[0];
		EXPECT_EQ(std_ints(v.bones), c.out_bones) << c.what;
		const std::vector<float> w = std_floats(v.weights);
		ASSERT_EQ(w.size(), c.out_weights.size()) << c.what;
		for (size_t i = 0; i < w.size(); i++) {
			EXPECT_NEAR(w[i], c.out_weights[i], 1e-6f) << c.what << " " << i;
		}
	}
}

TEST_F(SurfaceToolTest, TriangleFans) {
	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	Vector<Vector3> points;
	for (int i = 0; i < 5; i++) {
		points.push_back(Vector3(float(i), 0, 0));
	}
	Vector<Color> colors;
	const Color c0(1, 0, 0), c1(0, 1, 0);
	colors.push_back(c0);
	colors.push_back(c1);
	// The UV list is empty and the colour list has two entries for five points; missing entries
	// are allowed and leave the current value as it is.
	st->add_triangle_fan(points, Vector<Vector2>(), colors);
	const std::vector<STVertex> v = vertices_of(st);
	ASSERT_EQ(v.size(), 9u);
	// Five points make three triangles that all begin at point 0.
	const int order[9] = { 0, 1, 2, 0, 2, 3, 0, 3, 4 };
	// Points 2 to 4 have no colour of their own and keep the last one set. That is c1 in the first
	// triangle, but c0 in the others, because point 0 set it again just before.
	const Color expected[9] = { c0, c1, c1, c0, c0, c0, c0, c0, c0 };
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(v[i].vertex.x, float(order[i])) << i;
		EXPECT_EQ(v[i].color, expected[i]) << i;
	}
	EXPECT_EQ(st->get_format(), Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_COLOR);

	// A list whose attribute is locked out: the setter is refused, the fan goes on.
	Ref<SurfaceTool> locked = triangles({ Vector3() });
	{
		ReportCapture capture;
		Vector<Vector2> uvs;
		uvs.push_back(Vector2(1, 1));
		locked->add_triangle_fan(points, uvs);
		EXPECT_EQ(capture.count(), 3u); // point 0 of each triangle
	}
	// The one vertex from before plus the nine of the fan: refused UVs do not stop the positions.
	EXPECT_EQ(vertices_of(locked).size(), 10u);

	struct Refusal {
		Mesh::PrimitiveType primitive;
		int count;
		const char *condition;
	};
	// The second row is one point short of the smallest fan. In both rows the refusal comes before
	// any vertex is added.
	const Refusal refusals[] = {
		{ Mesh::PRIMITIVE_LINES, 4, "Condition \"primitive != Mesh::PRIMITIVE_TRIANGLES\" is true." },
		{ Mesh::PRIMITIVE_TRIANGLES, 2, "Condition \"p_vertices.size() < 3\" is true." },
	};
	for (const Refusal &r : refusals) {
		Ref<SurfaceTool> t = tool();
		t->begin(r.primitive);
		Vector<Vector3> few;
		for (int i = 0; i < r.count; i++) {
			few.push_back(Vector3());
		}
		ReportCapture capture;
		t->add_triangle_fan(few);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, r.condition);
		EXPECT_TRUE(t->get_vertex_array().empty());
	}
}

TEST_F(SurfaceToolTest, IndicesAndSmoothGroupKeys) {
	// Six vertices and no indices yet, which decides the first smooth group key below.
	Ref<SurfaceTool> st = triangles({ Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3() });
	{
		ReportCapture capture;
		st->add_index(-1);
		EXPECT_TRUE(capture.has_condition("Condition \"p_index < 0\" is true."));
	}
	// The refused index must not switch the tool to the indexed format.
	EXPECT_FALSE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);
	st->add_smooth_group(true);
	// A smooth group is stored under the position where it starts: the number of vertices while
	// there are no indices, here 6, and the number of indices once there are some, here 2.
	EXPECT_TRUE(st->get_smooth_groups().has(6));
	st->add_index(0);
	st->add_index(99); // not checked against the vertices here
	st->add_smooth_group(false);
	EXPECT_TRUE(st->get_smooth_groups().has(2));
	EXPECT_FALSE(st->get_smooth_groups()[2]);
	EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);
	EXPECT_EQ(indices_of(st), (std::vector<int>{ 0, 99 }));
}

// ---- Merging ----

TEST_F(SurfaceToolTest, HashIsDjb2OverTheRecordBytes) {
	STVertex v;
	v.vertex = Vector3(1, -2, 3.5);
	v.normal = Vector3(0, 1, 0);
	// The negative zero is deliberate: it equals zero as a number but has other bytes, and the
	// hash works on bytes.
	v.binormal = Vector3(0.25, 0, -0.0f);
	v.tangent = Vector3(1, 0, 0);
	v.uv = Vector2(0.5, 0.125);
	v.uv2 = Vector2(7, 8);
	v.color = Color(0.1f, 0.2f, 0.3f, 0.4f);
	v.bones = vints({ 1, 300, -1, 0 });
	v.weights = vfloats({ 0.5f, 0.25f, 0.25f, 0 });

	// Rebuilds the expected input by hand: 20 floats, 4 bones and 4 weights, 28 values of 4 bytes,
	// 112 bytes in all.
	std::vector<uint8_t> bytes;
	// Copies the four bytes into an integer and appends them with the lowest byte first, for
	// floats and ints alike.
	auto put = [&](const void *p_data) {
		uint32_t value;
		memcpy(&value, p_data, 4);
		for (int i = 0; i < 4; i++) {
			bytes.push_back(uint8_t(value >> (8 * i)));
		}
	};
	// The order of the fields is part of the result, since the hash depends on the sequence of
	// bytes. Bones and then weights follow after the colour.
	const float floats[] = { v.vertex.x, v.vertex.y, v.vertex.z, v.normal.x, v.normal.y, v.normal.z, v.binormal.x,
		v.binormal.y, v.binormal.z, v.tangent.x, v.tangent.y, v.tangent.z, v.uv.x, v.uv.y, v.uv2.x, v.uv2.y,
		v.color.r, v.color.g, v.color.b, v.color.a };
	for (const float &f : floats) {
		put(&f);
	}
	for (int i = 0; i < 4; i++) {
		put(&v.bones[i]);
	}
	for (int i = 0; i < 4; i++) {
		put(&v.weights[i]);
	}
	EXPECT_EQ(SurfaceTool::vertex_hash(v), hash_djb2_buffer(bytes.data(), int(bytes.size())));
}

// Shows how loose the comparison of records is. index also goes by the hash, so two records that
// compare equal here may still be kept apart there.
TEST_F(SurfaceToolTest, EqualityOfRecords) {
	STVertex a;
	a.weights = vfloats({ 0.5f });
	STVertex b = a;
	b.tangent = Vector3(1, 0, 0);
	EXPECT_TRUE(a == b); // tangents are not compared
	b.weights = vfloats({ 0.5f, 0.5f });
	EXPECT_TRUE(a == b); // the looked-up record may hold more weights
	// With the sides swapped, the left record has two weights and the right one only one, so they
	// differ. The comparison is therefore not symmetric.
	EXPECT_FALSE(b == a);
	STVertex c = a;
	// Equal as numbers but different in bytes, so the two hashes differ and a hash lookup does not
	// bring the records together.
	c.vertex.x = -0.0f;
	EXPECT_TRUE(a == c);
	EXPECT_NE(SurfaceTool::vertex_hash(a), SurfaceTool::vertex_hash(c));
	STVertex n = a;
	// NaN is unequal to itself, so a record that contains one never matches, not even its own
	// copy.
	n.uv.x = NAN;
	EXPECT_FALSE(n == n);
}

// index replaces repeated vertices by references to their first appearance, and deindex writes one
// vertex for each index again.
TEST_F(SurfaceToolTest, IndexMergesAndDeindexExpands) {
	const Vector3 P(0, 0, 0), Q(1, 0, 0), R(0, 1, 0), S(1, 1, 0);
	Ref<SurfaceTool> st = triangles({ P, Q, R, R, Q, S });
	st->index();
	// P, Q and R take numbers 0 to 2, the repeated R and Q reuse 2 and 1, and S is the fourth new
	// record, number 3.
	EXPECT_EQ(indices_of(st), (std::vector<int>{ 0, 1, 2, 2, 1, 3 }));
	std::vector<STVertex> v = vertices_of(st);
	ASSERT_EQ(v.size(), 4u);
	EXPECT_EQ(v[0].vertex, P);
	EXPECT_EQ(v[1].vertex, Q);
	EXPECT_EQ(v[2].vertex, R);
	EXPECT_EQ(v[3].vertex, S);
	EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);

	st->index(); // already indexed: nothing changes
	EXPECT_EQ(indices_of(st).size(), 6u);
	EXPECT_EQ(vertices_of(st).size(), 4u);

	st->deindex();
	EXPECT_TRUE(st->get_index_array().empty());
	EXPECT_FALSE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);
	v = vertices_of(st);
	ASSERT_EQ(v.size(), 6u);
	// Expanding restores the original six vertices in their original order, so the two operations
	// undo each other.
	const Vector3 expanded[6] = { P, Q, R, R, Q, S };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(v[i].vertex, expanded[i]);
	}
	st->deindex(); // no indices: nothing changes
	EXPECT_EQ(vertices_of(st).size(), 6u);

	Ref<SurfaceTool> empty = tool();
	// Even a tool that was never opened gets the index bit here. The commit test uses this to
	// reach an indexed format without indices.
	empty->index();
	EXPECT_TRUE(empty->get_format() & Mesh::ARRAY_FORMAT_INDEX);
	EXPECT_TRUE(empty->get_index_array().empty());
}

TEST_F(SurfaceToolTest, TangentOnlyAndSignedZeroDifferencesNeverMerge) {
	// second adds the second vertex in its own way, and unique is the number of records left after
	// merging.
	struct Case {
		const char *what;
		std::function<void(const Ref<SurfaceTool> &)> second;
		size_t unique;
	};
	const Case cases[] = {
		{ "equal", [](const Ref<SurfaceTool> &t) { t->add_vertex(Vector3(1, 0, 0)); }, 1 },
		{ "tangent only",
				[](const Ref<SurfaceTool> &t) {
					t->add_tangent(Plane(0, 1, 0, 0));
					t->add_vertex(Vector3(1, 0, 0));
				},
				2 },
		{ "negative zero", [](const Ref<SurfaceTool> &t) { t->add_vertex(Vector3(1, -0.0f, 0)); }, 2 },
	};
	for (const Case &c : cases) {
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		// With d = 0 the binormal is zero for both vertices, so in the tangent row the tangent
		// alone tells them apart. The comparison ignores tangents, but the hash includes them,
		// which keeps the records separate.
		st->add_tangent(Plane(1, 0, 0, 0));
		st->add_vertex(Vector3(1, 0, 0));
		c.second(st);
		st->index();
		EXPECT_EQ(vertices_of(st).size(), c.unique) << c.what;
	}
}

TEST_F(SurfaceToolTest, DeindexWithABadIndexLeavesTheToolWhole) {
	// 9 is far out of range and 4 is the first index past the four vertices, so the limit itself
	// is tested too.
	for (int bad : { 9, 4 }) {
		Ref<SurfaceTool> st = triangles({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0) });
		for (int i : { 0, 1, 2, 2, 1, bad }) {
			// add_index does not compare with the number of vertices, so the bad index is found
			// only when the list is expanded.
			st->add_index(i);
		}
		ReportCapture capture;
		st->deindex();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Index E->get() = " + std::to_string(bad) +
						" is out of bounds (varr.size() = 4).");
		// The bad index comes last, after five good ones. A half expanded list would show up here,
		// so the tool must keep its old lists until the whole expansion has succeeded.
		EXPECT_EQ(vertices_of(st).size(), 4u);
		EXPECT_EQ(indices_of(st).size(), 6u);
		EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_INDEX);
	}
}

#ifdef ZARVO_HAS_MESHOPTIMIZER
// meshoptimizer's remap counts the distinct records of a stream; the tool must find as
// many where no signed zero or tangent-only difference occurs.
TEST_F(SurfaceToolTest, UniqueCountAgreesWithMeshoptimizer) {
	// A fixed seed makes the five rounds draw the same numbers each time, so a failure can be
	// repeated.
	std::mt19937 rng(80);
	// The narrow range makes repeats certain: 36 positions, 2 UVs and 2 colours give at most 144
	// different records among 3000 vertices.
	std::uniform_int_distribution<int> pick(0, 5);
	// Twelve floats without padding, because meshoptimizer compares records byte by byte. The last
	// three are always zero.
	struct Packed {
		float values[12];
	};
	for (int round = 0; round < 5; round++) {
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		std::vector<Packed> stream;
		for (int i = 0; i < 3000; i++) {
			const Vector3 p(float(pick(rng)), float(pick(rng) + 1), 0.5f);
			const Vector2 uv(float(pick(rng) % 2), 0.25f);
			const Color c(float(pick(rng) % 2), 1, 1, 1);
			st->add_uv(uv);
			st->add_color(c);
			st->add_vertex(p);
			stream.push_back({ { p.x, p.y, p.z, uv.x, uv.y, c.r, c.g, c.b, c.a, 0, 0, 0 } });
		}
		std::vector<unsigned int> remap(stream.size());
		// The null index pointer tells meshoptimizer to treat the stream as unindexed, one index
		// for each vertex in order. The return value is the number of distinct records.
		const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, stream.size(), stream.data(),
				stream.size(), sizeof(Packed));
		st->index();
		EXPECT_EQ(vertices_of(st).size(), unique);
		// Both number the records in order of first appearance.
		EXPECT_EQ(indices_of(st), std::vector<int>(remap.begin(), remap.end()));
	}
}
#endif

// ---- Normals ----

TEST_F(SurfaceToolTest, FlatNormalsFollowTheWinding) {
	struct Case {
		std::vector<Vector3> positions;
		bool flip;
		Vector3 normal;
	};
	// The normal is (p0 - p2) x (p0 - p1), normalised: (-1, 0, 0) x (0, -1, 0) = (0, 0, 1), and
	// flip negates it. In the last row all corners coincide and the product is zero, which must
	// stay zero and not become NaN.
	const Case cases[] = {
		{ { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0) }, false, Vector3(0, 0, 1) },
		{ { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0) }, true, Vector3(0, 0, -1) },
		{ { Vector3(2, 2, 2), Vector3(2, 2, 2), Vector3(2, 2, 2) }, false, Vector3(0, 0, 0) },
	};
	for (const Case &c : cases) {
		Ref<SurfaceTool> st = triangles(c.positions);
		st->generate_normals(c.flip);
		for (const STVertex &v : vertices_of(st)) {
			EXPECT_EQ(v.normal, c.normal);
		}
		EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_NORMAL);
	}
}

TEST_F(SurfaceToolTest, SmoothGroupsAverageEqualCornersWithinARun) {
	// Two triangles folded along the edge (0,0,0)-(0,1,0).
	const std::vector<Vector3> positions = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
		Vector3(0, 0, 0), Vector3(0, 0, 1) };
	// n0 is the normal of the first triangle in the xy plane. For the second, (0, 1, -1) x (0, 1,
	// 0) gives n1 = (1, 0, 0).
	const Vector3 n0(0, 0, 1), n1(1, 0, 0);
	const Vector3 both = (n0 + n1).normalized();

	Ref<SurfaceTool> flat = triangles(positions);
	// No smooth group was added, so each corner keeps the normal of its own triangle, even on the
	// shared edge.
	flat->generate_normals();
	std::vector<STVertex> v = vertices_of(flat);
	for (int i = 0; i < 6; i++) {
		expect_near(v[i].normal, i < 3 ? n0 : n1);
	}

	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_smooth_group(true);
	for (const Vector3 &p : positions) {
		st->add_vertex(p);
	}
	st->generate_normals();
	v = vertices_of(st);
	// The corners on the fold, 0, 1, 3 and 4, get the average of both faces. Corners 2 and 5 occur
	// in one face each and keep that face's normal.
	const Vector3 expected[6] = { both, both, n0, both, both, n1 };
	for (int i = 0; i < 6; i++) {
		expect_near(v[i].normal, expected[i]);
	}
	EXPECT_EQ(st->get_smooth_groups().size(), 1); // not indexed: groups stay

	// A key in the middle of a triangle is never consulted; a false key at a boundary
	// ends the run, so the second triangle is flat.
	Ref<SurfaceTool> split = tool();
	split->begin(Mesh::PRIMITIVE_TRIANGLES);
	split->add_smooth_group(true);
	for (int i = 0; i < 6; i++) {
		// Key 3 lies on the border between the triangles and switches smoothing off. Key 4 lies
		// inside the second triangle, so switching it on there has no effect.
		if (i == 3) {
			split->add_smooth_group(false);
		}
		if (i == 4) {
			split->add_smooth_group(true);
		}
		split->add_vertex(positions[i]);
	}
	split->generate_normals();
	v = vertices_of(split);
	for (int i = 0; i < 6; i++) {
		expect_near(v[i].normal, i < 3 ? n0 : n1);
	}
}

TEST_F(SurfaceToolTest, NormalsOfAnIndexedToolComeBackIndexed) {
	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_smooth_group(true);
	for (const Vector3 &p : { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1) }) {
		st->add_vertex(p);
	}
	// The same two folded triangles as above, written with indices: vertices 0 and 1 are shared.
	for (int i : { 0, 1, 2, 1, 0, 3 }) {
		st->add_index(i);
	}
	st->generate_normals();
	// The normals are worked out on expanded corners and the result is indexed again. The shared
	// corners got the same averaged normal, so they merge back into the original four vertices and
	// six indices.
	EXPECT_EQ(indices_of(st), (std::vector<int>{ 0, 1, 2, 1, 0, 3 }));
	EXPECT_EQ(vertices_of(st).size(), 4u);
	// The groups are gone after the indexed route, whereas the unindexed one above kept them.
	// Smoothing has to be set again before another run.
	EXPECT_EQ(st->get_smooth_groups().size(), 0);
	expect_near(vertices_of(st)[0].normal, Vector3(1, 0, 1).normalized());
}

TEST_F(SurfaceToolTest, NormalsAreRefusedBeforeAnythingChanges) {
	// condition is a std::string because the expected text is compared with whatever single report
	// the refusal gives.
	struct Case {
		const char *what;
		Mesh::PrimitiveType primitive;
		int vertices;
		std::vector<int> indices;
		std::string condition;
	};
	// The condition names the missing corner. Four vertices leave a second triangle without its
	// corner 1, and five leave it without corner 2. Four indices expand to four corners and fail
	// like the first of these, while index 7 already fails in the expansion.
	const Case cases[] = {
		{ "lines", Mesh::PRIMITIVE_LINES, 3, {}, "Condition \"primitive != Mesh::PRIMITIVE_TRIANGLES\" is true." },
		{ "one extra vertex", Mesh::PRIMITIVE_TRIANGLES, 4, {}, "Condition \"!v[1]\" is true." },
		{ "two extra vertices", Mesh::PRIMITIVE_TRIANGLES, 5, {}, "Condition \"!v[2]\" is true." },
		{ "indices not whole triangles", Mesh::PRIMITIVE_TRIANGLES, 3, { 0, 1, 2, 0 }, "Condition \"!v[1]\" is true." },
		{ "bad index", Mesh::PRIMITIVE_TRIANGLES, 3, { 0, 1, 7 }, "Index E->get() = 7 is out of bounds (varr.size() = 3)." },
	};
	for (const Case &c : cases) {
		Ref<SurfaceTool> st = tool();
		st->begin(c.primitive);
		st->add_smooth_group(true);
		for (int i = 0; i < c.vertices; i++) {
			// The points lie on a curve, so the first three form a real triangle and its normal
			// would not be zero if one were written by mistake.
			st->add_vertex(Vector3(float(i), float(i * i), 1));
		}
		for (int i : c.indices) {
			st->add_index(i);
		}
		// Saved before the call, as the refusal must not leave the normal bit set or the index bit
		// cleared.
		const int format = st->get_format();
		ReportCapture capture;
		st->generate_normals();
		ASSERT_EQ(capture.count(), 1u) << c.what;
		EXPECT_EQ(capture.last().condition, c.condition) << c.what;
		EXPECT_EQ(st->get_format(), format) << c.what;
		EXPECT_EQ(int(vertices_of(st).size()), c.vertices) << c.what;
		// In the rows with indices the tool has to come back indexed exactly as before, although
		// normals are worked out on expanded corners.
		EXPECT_EQ(indices_of(st), c.indices) << c.what;
		for (const STVertex &v : vertices_of(st)) {
			EXPECT_EQ(v.normal, Vector3()) << c.what;
		}
	}
}

// numpy recomputes face normals and the smooth averages of random meshes.
TEST_F(SurfaceToolTest, NormalsAgreeWithNumpy) {
	// Integer coordinates from 0 to 3 are written to the script as whole numbers, so no rounding
	// enters on the way to numpy.
	std::mt19937 rng(1234);
	std::uniform_int_distribution<int> coord(0, 3);
	std::string input;
	std::vector<std::vector<Vector3>> results;
	for (int round = 0; round < 4; round++) {
		// Rounds 1 and 3 are smooth, rounds 0 and 2 flat.
		const bool smooth = round % 2;
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_smooth_group(smooth);
		std::vector<Vector3> positions;
		for (int i = 0; i < 90; i++) {
			// A small grid, so that corners repeat and smoothing has something to merge.
			positions.push_back(Vector3(float(coord(rng)), float(coord(rng)), float(coord(rng))));
			st->add_vertex(positions.back());
		}
		st->generate_normals();
		std::vector<Vector3> normals;
		for (const STVertex &v : vertices_of(st)) {
			normals.push_back(v.normal);
		}
		results.push_back(normals);
		// One line a round: the smooth flag, then three integers for each of the 90 vertices.
		input += std::to_string(smooth ? 1 : 0);
		for (const Vector3 &p : positions) {
			input += " " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " " + std::to_string(int(p.z));
		}
		input += "\n";
	}
	// Prints one line of normals for each input line. The cross product uses the same corner order
	// as the tool, so the signs agree. Faces without area get a zero normal. In smooth rounds the
	// face normals are added up for each position and normalised, and a sum of zero stays zero.
	const char *script = R"(
import sys
import numpy as np
for line in sys.stdin:
    f = line.split()
    smooth = f[0] == '1'
    p = np.array([float(x) for x in f[1:]], dtype=np.float64).reshape(-1, 3)
    t = p.reshape(-1, 3, 3)
    n = np.cross(t[:, 0] - t[:, 2], t[:, 0] - t[:, 1])
    l = np.linalg.norm(n, axis=1)
    n = np.where(l[:, None] > 0, n / np.where(l > 0, l, 1)[:, None], 0)
    corner = np.repeat(n, 3, axis=0)
    if smooth:
        sums = {}
        for i, q in enumerate(p):
            k = tuple(q)
            sums[k] = sums.get(k, 0) + corner[i]
        out = []
        for q in p:
            s = sums[tuple(q)]
            ls = np.linalg.norm(s)
            out.append(s / ls if ls > 0 else s * 0)
        corner = np.array(out)
    print(' '.join('%.6f' % v for v in corner.reshape(-1)))
)";
	std::string out;
	// A missing interpreter or numpy skips the test instead of failing it.
	if (!run_python(script, input, out)) {
		GTEST_SKIP() << "python3-numpy is not installed";
	}
	size_t pos = 0;
	// The output has the rounds in the order they were sent. strtof moves through one line number
	// by number, and pos then jumps past its line break.
	for (const std::vector<Vector3> &normals : results) {
		const size_t end = out.find('\n', pos);
		ASSERT_NE(end, std::string::npos);
		std::vector<float> expected;
		const char *p = out.c_str() + pos;
		char *next = nullptr;
		for (size_t i = 0; i < normals.size() * 3; i++) {
			expected.push_back(strtof(p, &next));
			p = next;
		}
		for (size_t i = 0; i < normals.size(); i++) {
			// The tolerance is wider than the default because the script prints six decimals and
			// works in double precision.
			expect_near(normals[i], Vector3(expected[i * 3], expected[i * 3 + 1], expected[i * 3 + 2]), 1e-4f);
		}
		pos = end + 1;
	}
}

// ---- Tangents ----

TEST_F(SurfaceToolTest, TangentsNeedUvsAndNormals) {
	// Each row leaves out one of the two attributes that tangents are computed from.
	struct Case {
		bool uv;
		bool normal;
		const char *condition;
	};
	const Case cases[] = {
		{ false, true, "Condition \"!(format & Mesh::ARRAY_FORMAT_TEX_UV)\" is true." },
		{ true, false, "Condition \"!(format & Mesh::ARRAY_FORMAT_NORMAL)\" is true." },
	};
	for (const Case &c : cases) {
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		if (c.uv) {
			st->add_uv(Vector2(0, 0));
		}
		if (c.normal) {
			st->add_normal(Vector3(0, 0, 1));
		}
		// A recognisable tangent set beforehand. Generating tangents clears old ones first, so
		// finding this value afterwards shows that the refusal came earlier.
		st->add_tangent(Plane(0, 1, 0, 1));
		for (int i = 0; i < 3; i++) {
			st->add_vertex(Vector3(float(i), float(i == 2), 0));
		}
		ReportCapture capture;
		st->generate_tangents();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(vertices_of(st)[0].tangent, Vector3(0, 1, 0));
	}
}

TEST_F(SurfaceToolTest, TangentsOfAQuadAndTheirSignAtCommit) {
	// The second pass runs u from right to left, as on a mirrored texture, which must turn the
	// tangent round and flip the sign written at commit.
	for (bool mirrored : { false, true }) {
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_normal(Vector3(0, 0, 1));
		const Vector3 corners[4] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) };
		for (const Vector3 &p : corners) {
			st->add_uv(Vector2(mirrored ? 1 - p.x : p.x, p.y));
			st->add_vertex(p);
		}
		for (int i : { 0, 1, 2, 0, 2, 3 }) {
			st->add_index(i);
		}
		st->generate_tangents();
		EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_TANGENT);
		for (const STVertex &v : vertices_of(st)) {
			expect_near(v.tangent, Vector3(mirrored ? -1 : 1, 0, 0), 1e-5f);
			// The binormal is stored negated: the texture's v runs along +y.
			expect_near(v.binormal, Vector3(0, -1, 0), 1e-5f);
		}
		const Array a = st->commit_to_arrays();
		const std::vector<float> t = list_of(PoolRealArray(a[Mesh::ARRAY_TANGENT]));
		ASSERT_EQ(t.size(), 16u);
		for (int i = 0; i < 4; i++) {
			// The sign is that of (normal x tangent) measured against the stored binormal (0, -1,
			// 0). Unmirrored, (0, 0, 1) x (1, 0, 0) = (0, 1, 0) points the other way and gives -1.
			// Mirrored, the product is (0, -1, 0) and gives 1.
			EXPECT_EQ(t[i * 4 + 3], mirrored ? 1.0f : -1.0f);
		}
	}
}

TEST_F(SurfaceToolTest, TangentsOfAPartialLastTriangleAndStrayIndices) {
	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_normal(Vector3(0, 0, 1));
	// Starts from a tangent that is not zero, so that the last vertex can show that old tangents
	// are cleared.
	st->add_tangent(Plane(0, 0, 1, 1));
	// Seven vertices are two whole triangles and one left over. The remainder of i / 3 picks the
	// corner and the quotient the height.
	for (int i = 0; i < 7; i++) {
		st->add_uv(Vector2(float(i % 3 == 1), float(i % 3 == 2)));
		st->add_vertex(Vector3(float(i % 3 == 1), float(i % 3 == 2), float(i / 3)));
	}
	st->generate_tangents();
	const std::vector<STVertex> v = vertices_of(st);
	expect_near(v[0].tangent, Vector3(1, 0, 0));
	EXPECT_EQ(v[6].tangent, Vector3()); // not part of any face, and cleared first
	EXPECT_EQ(v[6].binormal, Vector3());

	// Indices past the vertices are answered with zeros, not read.
	Ref<SurfaceTool> stray = tool();
	stray->begin(Mesh::PRIMITIVE_TRIANGLES);
	stray->add_normal(Vector3(0, 0, 1));
	for (int i = 0; i < 3; i++) {
		stray->add_uv(Vector2(float(i == 1), float(i == 2)));
		stray->add_vertex(Vector3(float(i == 1), float(i == 2), 0));
	}
	// The second triangle refers to vertex 50 while the tool has three. The check that follows is
	// that the vertex list keeps its size.
	for (int i : { 0, 1, 2, 0, 2, 50 }) {
		stray->add_index(i);
	}
	ReportCapture capture;
	stray->generate_tangents();
	EXPECT_EQ(vertices_of(stray).size(), 3u);
}

// ---- Commit ----

TEST_F(SurfaceToolTest, CommitToArraysFollowsTheFormat) {
	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	st->add_color(Color(1, 0, 0));
	for (int i = 0; i < 3; i++) {
		st->add_vertex(Vector3(float(i), 0, 0));
	}
	Array a;
	{
		ReportCapture capture;
		a = st->commit_to_arrays();
		EXPECT_EQ(capture.count(), 0u);
	}
	ASSERT_EQ(a.size(), 9);
	for (int i = 0; i < 9; i++) {
		// Only the attributes whose format bit is set are written. The other slots stay null,
		// which tells the reader that the array is absent rather than empty.
		if (i == Mesh::ARRAY_VERTEX || i == Mesh::ARRAY_COLOR) {
			EXPECT_EQ(Array(a[i]).size(), 3) << i;
		} else {
			EXPECT_EQ(a[i].get_type(), Variant::NIL) << i;
		}
	}
	EXPECT_EQ(a[Mesh::ARRAY_VERTEX].get_type(), Variant::POOL_VECTOR3_ARRAY);
	EXPECT_EQ(a[Mesh::ARRAY_COLOR].get_type(), Variant::POOL_COLOR_ARRAY);

	Ref<SurfaceTool> open = tool();
	open->begin(Mesh::PRIMITIVE_TRIANGLES);
	// The tool is open but has no vertex, so no format bit was set and all nine slots stay null.
	a = open->commit_to_arrays();
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(a[i].get_type(), Variant::NIL);
	}

	// An indexed format without indices is reported and its slot stays null.
	Ref<SurfaceTool> empty = tool();
	// Merging nothing sets the index bit but adds no index, which gives the mismatch this part
	// needs.
	empty->index();
	ReportCapture capture;
	a = empty->commit_to_arrays();
	EXPECT_TRUE(capture.has_condition("Condition \"index_array.size() == 0\" is true. Continuing."));
	EXPECT_EQ(a[Mesh::ARRAY_INDEX].get_type(), Variant::NIL);
}

TEST_F(SurfaceToolTest, TangentSignAtCommit) {
	// d goes in with the tangent, and w is the fourth tangent component that comes out.
	struct Case {
		float d;
		float w;
	};
	// Normal (0, 0, 1) and tangent (1, 0, 0): d -1 gives the binormal (0, -1, 0), d 0 a zero
	// binormal and NaN a NaN product, which both count as the ordinary side.
	const Case cases[] = { { -1.0f, -1.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f }, { NAN, 1.0f } };
	// Only a product below zero is written as -1. Zero is not below zero and a comparison with NaN
	// is false, so both end up at 1.
	for (const Case &c : cases) {
		Ref<SurfaceTool> st = tool();
		st->begin(Mesh::PRIMITIVE_TRIANGLES);
		st->add_normal(Vector3(0, 0, 1));
		st->add_tangent(Plane(1, 0, 0, c.d));
		st->add_vertex(Vector3());
		const Array a = st->commit_to_arrays();
		const std::vector<float> t = list_of(PoolRealArray(a[Mesh::ARRAY_TANGENT]));
		ASSERT_EQ(t.size(), 4u);
		EXPECT_EQ(t[0], 1.0f);
		EXPECT_EQ(t[3], c.w) << c.d;
	}
}

TEST_F(SurfaceToolTest, SkippedBonesAndWeightsAreWrittenAsZeros) {
	// Vertices read from a surface without bones, then vertices with bones.
	Ref<ArrayMesh> plain = new_mesh();
	// Flags of 0 store the values uncompressed, so they can be compared exactly after the round
	// trip.
	plain->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays_of(vec3s({ Vector3(), Vector3(1, 0, 0),
																		  Vector3(0, 1, 0) })),
			Array(), 0);
	Ref<ArrayMesh> skinned = new_mesh();
	Array a = arrays_of(vec3s({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	a[Mesh::ARRAY_BONES] = ints({ 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4 });
	a[Mesh::ARRAY_WEIGHTS] = reals({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 });
	skinned->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, a, Array(), 0);

	Ref<SurfaceTool> st = tool();
	// The first append brings three vertices with empty bone lists. The second adds the bone and
	// weight bits to the format, which from then on apply to all six vertices.
	st->append_from(plain, 0, Transform());
	st->append_from(skinned, 0, Transform());
	ReportCapture capture;
	const Array out = st->commit_to_arrays();
	int bone_reports = 0, weight_reports = 0;
	// Counts the two kinds apart; each comparison adds 0 or 1.
	for (const ReportCapture::Report &r : capture.reports) {
		bone_reports += r.condition == "Condition \"v.bones.size() != 4\" is true. Continuing.";
		weight_reports += r.condition == "Condition \"v.weights.size() != 4\" is true. Continuing.";
	}
	EXPECT_EQ(bone_reports, 3);
	EXPECT_EQ(weight_reports, 3);
	// The first three vertices still take up their 12 entries as zeros. Leaving them out would
	// shift the later bones onto the wrong vertices.
	EXPECT_EQ(list_of(PoolIntArray(out[Mesh::ARRAY_BONES])),
			(std::vector<int>{ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4 }));
	const std::vector<float> w = list_of(PoolRealArray(out[Mesh::ARRAY_WEIGHTS]));
	ASSERT_EQ(w.size(), 24u);
	for (int i = 0; i < 12; i++) {
		EXPECT_EQ(w[i], 0.0f);
	}
	EXPECT_EQ(w[12], 1.0f);
}

TEST_F(SurfaceToolTest, CommitAddsASurfaceAndItsMaterial) {
	Ref<SurfaceTool> st = tool();
	// Without a mesh as argument commit creates one. As the tool has no vertices, the mesh comes
	// back empty but valid, both before and after begin.
	const Ref<ArrayMesh> fresh = st->commit();
	ASSERT_TRUE(fresh.is_valid());
	EXPECT_EQ(fresh->get_surface_count(), 0);

	st->begin(Mesh::PRIMITIVE_TRIANGLES);
	const Ref<ArrayMesh> none = st->commit();
	EXPECT_EQ(none->get_surface_count(), 0);

	for (int i = 0; i < 3; i++) {
		st->add_vertex(Vector3(float(i), float(i == 2), 0));
	}
	const Ref<Material> m = new_material();
	st->set_material(m);

	Ref<ArrayMesh> existing = new_mesh();
	// Two surfaces exist already, so the new one must become number 2 and the material must go
	// there and not to surface 0 or 1.
	existing->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, arrays_of(vec3s({ Vector3() })));
	existing->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, arrays_of(vec3s({ Vector3() })));
	const Ref<ArrayMesh> same = st->commit(existing);
	EXPECT_EQ(same, existing);
	ASSERT_EQ(existing->get_surface_count(), 3);
	EXPECT_EQ(existing->surface_get_material(2), m);
	EXPECT_TRUE(existing->surface_get_material(1).is_null());
	EXPECT_EQ(existing->surface_get_primitive_type(2), Mesh::PRIMITIVE_TRIANGLES);
	// Default flags: the compression bits reach the surface.
	EXPECT_EQ(existing->surface_get_format(2) & Mesh::ARRAY_COMPRESS_DEFAULT, uint32_t(Mesh::ARRAY_COMPRESS_DEFAULT));
	// The tool is unchanged: a second commit adds an equal surface.
	st->commit(existing, 0);
	// The second commit passes flags of 0, so the stored positions are uncompressed and equal the
	// tool's own arrays exactly.
	ASSERT_EQ(existing->get_surface_count(), 4);
	EXPECT_EQ(existing->surface_get_arrays(3)[Mesh::ARRAY_VERTEX], st->commit_to_arrays()[Mesh::ARRAY_VERTEX]);

	// A surface the mesh refuses gets no material, and no other surface gets it either.
	Ref<SurfaceTool> bad = tool();
	// A primitive type that does not exist makes the mesh turn the surface down.
	bad->begin(Mesh::PrimitiveType(99));
	bad->add_vertex(Vector3());
	bad->set_material(m);
	Ref<ArrayMesh> one = new_mesh();
	one->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, arrays_of(vec3s({ Vector3() })));
	{
		ReportCapture capture;
		bad->commit(one);
		// A report that mentions p_idx would mean the material was set on a surface number that
		// does not exist after the refusal.
		for (const ReportCapture::Report &r : capture.reports) {
			EXPECT_EQ(r.condition.find("p_idx"), std::string::npos) << r.condition;
		}
	}
	EXPECT_EQ(one->get_surface_count(), 1);
	EXPECT_TRUE(one->surface_get_material(0).is_null());
}

// ---- Import ----

TEST_F(SurfaceToolTest, CreateFromLeavesAClosedToolWithTheSurface) {
	Ref<ArrayMesh> m = new_mesh();
	Array a = arrays_of(vec3s({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) }),
			ints({ 0, 1, 2, 0, 2, 3 }));
	a[Mesh::ARRAY_NORMAL] = vec3s({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	// The signs alternate, so a reader that used a single sign for the whole surface would be
	// caught.
	a[Mesh::ARRAY_TANGENT] = reals({ 1, 0, 0, -1, 1, 0, 0, 1, 1, 0, 0, -1, 1, 0, 0, 1 });
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, a, Array(), 0);
	const Ref<Material> mat = new_material();
	m->surface_set_material(0, mat);

	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_POINTS);
	// Old content of another primitive type, which create_from has to replace and not extend.
	st->add_vertex(Vector3(5, 5, 5));
	st->create_from(m, 0);
	EXPECT_FALSE(st->is_begun());
	EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_EQ(vertices_of(st).size(), 4u);
	EXPECT_EQ(indices_of(st), (std::vector<int>{ 0, 1, 2, 0, 2, 3 }));
	EXPECT_EQ(st->get_format(), Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_NORMAL | Mesh::ARRAY_FORMAT_TANGENT |
										Mesh::ARRAY_FORMAT_INDEX);
	EXPECT_EQ(st->get_material(), mat);
	{
		ReportCapture capture;
		st->add_vertex(Vector3());
		EXPECT_TRUE(capture.has_condition("Condition \"!begun\" is true."));
	}
	// The signs survive the round trip.
	const std::vector<float> t = list_of(PoolRealArray(st->commit_to_arrays()[Mesh::ARRAY_TANGENT]));
	// The sign is turned into a binormal on reading and worked out from it again at commit, so
	// normals are needed for it to survive.
	EXPECT_EQ(t, list_of(PoolRealArray(a[Mesh::ARRAY_TANGENT])));

	// Without normals there is no binormal, and every sign comes back as 1.
	Ref<ArrayMesh> bare = new_mesh();
	Array b = arrays_of(vec3s({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	b[Mesh::ARRAY_TANGENT] = reals({ 1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1 });
	bare->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, b, Array(), 0);
	// Without normals the cross product is zero and so is the binormal, and a zero product counts
	// as 1 at commit, whatever the mesh held.
	st->create_from(bare, 0);
	const std::vector<float> tb = list_of(PoolRealArray(st->commit_to_arrays()[Mesh::ARRAY_TANGENT]));
	EXPECT_EQ(tb, (std::vector<float>{ 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1 }));

	ReportCapture capture;
	st->create_from(Ref<Mesh>(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"p_existing.is_null()\" is true."));
	// A missing mesh is refused before the tool is cleared, so the three vertices remain. A bad
	// surface number is noticed only when the arrays are read, after clearing, so there the tool
	// ends up empty.
	EXPECT_EQ(vertices_of(st).size(), 3u);
	st->create_from(bare, 5);
	EXPECT_TRUE(capture.has_condition("Condition \"arr.size() != VisualServer::ARRAY_MAX\" is true."));
	EXPECT_TRUE(st->get_vertex_array().empty());
}

// Any mesh answers the reads: a primitive mesh's one surface comes in whole.
TEST_F(SurfaceToolTest, CreateFromAPrimitiveMesh) {
	Ref<CubeMesh> cube;
	cube.create_new();
	// The mesh's own arrays serve as the reference, so the test does not fix how many vertices a
	// cube has.
	const Array arrays = cube->surface_get_arrays(0);
	Ref<SurfaceTool> st = tool();
	st->create_from(cube, 0);
	EXPECT_EQ(int(vertices_of(st).size()), PoolVector3Array(arrays[Mesh::ARRAY_VERTEX]).size());
	EXPECT_EQ(int(indices_of(st).size()), PoolIntArray(arrays[Mesh::ARRAY_INDEX]).size());
	EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_TEX_UV);
	// create_from left the tool closed; generating tangents and committing work all the same,
	// since only the building calls need an open tool.
	st->generate_tangents();
	EXPECT_TRUE(st->get_format() & Mesh::ARRAY_FORMAT_TANGENT);
	EXPECT_EQ(st->commit()->get_surface_count(), 1);
}

TEST_F(SurfaceToolTest, ReadingArraysChecksEveryPresentArray) {
	const PoolVector3Array three = vec3s({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	// slot says which array is damaged, and short_value holds too few entries for three vertices.
	struct Case {
		int slot;
		Variant short_value;
	};
	// Tangents, bones and weights need four numbers a vertex, so 12 here; the rows give 11, 4 and
	// 8. The others need one entry a vertex.
	const Case cases[] = {
		{ Mesh::ARRAY_NORMAL, vec3s({ Vector3(), Vector3() }) },
		{ Mesh::ARRAY_TANGENT, reals({ 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0 }) },
		{ Mesh::ARRAY_COLOR, Variant(PoolColorArray()) },
		{ Mesh::ARRAY_TEX_UV, vec2s({ Vector2() }) },
		{ Mesh::ARRAY_TEX_UV2, vec2s({ Vector2(), Vector2() }) },
		{ Mesh::ARRAY_BONES, ints({ 0, 0, 0, 0 }) },
		{ Mesh::ARRAY_WEIGHTS, reals({ 1, 0, 0, 0, 1, 0, 0, 0 }) },
	};
	for (const Case &c : cases) {
		Array a = arrays_of(three, ints({ 0, 1, 2 }));
		a[c.slot] = c.short_value;
		// The colour row holds an empty array, which is replaced by one with a single colour:
		// present, but too short.
		if (c.slot == Mesh::ARRAY_COLOR) {
			PoolColorArray colors;
			colors.push_back(Color());
			a[c.slot] = colors;
		}
		List<STVertex> verts;
		// The vertex put in here and the odd format value show that a refused read leaves all
		// three outputs as they were.
		verts.push_back(STVertex());
		List<int> idx;
		int format = 12345;
		ReportCapture capture;
		SurfaceTool::_list_from_arrays(a, &verts, &idx, format);
		EXPECT_EQ(capture.count(), 1u) << c.slot;
		EXPECT_EQ(verts.size(), 1) << c.slot;
		EXPECT_EQ(idx.size(), 0) << c.slot;
		EXPECT_EQ(format, 12345) << c.slot;
	}

	// No positions: nothing is read, not even the indices.
	Array a = arrays_of(PoolVector3Array(), ints({ 0, 1, 2 }));
	List<STVertex> verts;
	List<int> idx;
	int format = 7;
	SurfaceTool::_list_from_arrays(a, &verts, &idx, format);
	// An empty position array counts as no surface, so the format keeps its 7 and the valid
	// indices are ignored.
	EXPECT_EQ(format, 7);
	EXPECT_EQ(idx.size(), 0);

	// Wrong types convert by the value rules: a string array is no position list.
	a[Mesh::ARRAY_VERTEX] = String("nope");
	SurfaceTool::_list_from_arrays(a, &verts, &idx, format);
	EXPECT_EQ(verts.size(), 0);
}

TEST_F(SurfaceToolTest, CreateFromBlendShape) {
	Ref<ArrayMesh> m = new_mesh();
	m->add_blend_shape("smile");
	m->add_blend_shape("frown");
	const PoolVector3Array base = vec3s({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	Array shapes;
	// The arrays are matched to the names by order: z = 1 belongs to the first name and z = 2 to
	// the second.
	shapes.push_back(arrays_of(vec3s({ Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1) })));
	shapes.push_back(arrays_of(vec3s({ Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(0, 1, 2) })));
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays_of(base), shapes, 0);
	m->surface_set_material(0, new_material());

	Ref<SurfaceTool> st = tool();
	st->create_from_blend_shape(m, 0, "frown");
	ASSERT_EQ(vertices_of(st).size(), 3u);
	// A z of 2 proves that the shape was found by its name and that its positions were taken
	// instead of those of the base surface.
	EXPECT_EQ(vertices_of(st)[2].vertex, Vector3(0, 1, 2));
	EXPECT_TRUE(st->get_material().is_null()); // the material is not taken
	EXPECT_FALSE(st->is_begun());

	ReportCapture capture;
	st->create_from_blend_shape(m, 0, "grin");
	EXPECT_TRUE(capture.has_condition("Condition \"shape_idx == -1\" is true."));
	// After an unknown name the tool has no vertices left, although the primitive type is still
	// that of the surface.
	EXPECT_TRUE(st->get_vertex_array().empty());
	EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_TRIANGLES);
}

TEST_F(SurfaceToolTest, AppendFromTransformsAndOffsets) {
	// The source is one indexed triangle. It is appended below to an indexed tool, to an unindexed
	// one, to an empty one and to one whose index count is odd.
	Ref<ArrayMesh> m = new_mesh();
	Array a = arrays_of(vec3s({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }), ints({ 0, 1, 2 }));
	a[Mesh::ARRAY_NORMAL] = vec3s({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, a, Array(), 0);

	// Onto an indexed tool of 4 vertices and 6 indices.
	Ref<SurfaceTool> st = tool();
	st->begin(Mesh::PRIMITIVE_POINTS);
	for (int i = 0; i < 4; i++) {
		st->add_vertex(Vector3(float(i), 5, 5));
	}
	for (int i : { 0, 1, 2, 0, 2, 3 }) {
		st->add_index(i);
	}
	Transform xform;
	xform.basis.scale(Vector3(2, 2, 2));
	xform.origin = Vector3(10, 0, 0);
	st->append_from(m, 0, xform);
	EXPECT_EQ(st->get_primitive(), Mesh::PRIMITIVE_POINTS); // the tool's type stays
	EXPECT_TRUE(st->is_begun());
	std::vector<STVertex> v = vertices_of(st);
	ASSERT_EQ(v.size(), 7u);
	// Vertex 5 is the second appended one: (1, 0, 0) scaled by 2 and moved by 10 gives 12. The
	// normal takes the scale but not the move, so it becomes (0, 0, 2).
	EXPECT_EQ(v[5].vertex, Vector3(12, 0, 0));
	EXPECT_EQ(v[5].normal, Vector3(0, 0, 2)); // not renormalised
	// The new indices 0, 1, 2 are raised by the four vertices that were there before.
	EXPECT_EQ(indices_of(st), (std::vector<int>{ 0, 1, 2, 0, 2, 3, 4, 5, 6 }));
	EXPECT_EQ(st->get_format() & Mesh::ARRAY_FORMAT_NORMAL, Mesh::ARRAY_FORMAT_NORMAL);

	// Onto 4 unindexed vertices: the new indices name only the new vertices.
	Ref<SurfaceTool> flat = triangles({ Vector3(), Vector3(), Vector3(), Vector3() });
	flat->append_from(m, 0, Transform());
	// The four old vertices get no indices of their own, so the index list does not refer to them
	// after the append.
	EXPECT_EQ(indices_of(flat), (std::vector<int>{ 4, 5, 6 }));

	// Onto an empty tool: the surface's type, the format reset first.
	Ref<SurfaceTool> empty = tool();
	empty->begin(Mesh::PRIMITIVE_LINES);
	// Sets the colour bit without adding a vertex; appending to an empty tool must drop that bit
	// again.
	empty->add_color(Color());
	empty->append_from(m, 0, Transform());
	EXPECT_EQ(empty->get_primitive(), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_EQ(empty->get_format(), Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_NORMAL | Mesh::ARRAY_FORMAT_INDEX);
	EXPECT_TRUE(empty->is_first()); // vertices came without add_vertex

	// Seven indices: a warning, and all of them kept.
	Ref<SurfaceTool> odd = triangles({ Vector3(), Vector3(), Vector3(), Vector3() });
	// Four indices plus the three appended ones make seven, which is not a whole number of
	// triangles.
	for (int i : { 0, 1, 2, 3 }) {
		odd->add_index(i);
	}
	ReportCapture capture;
	odd->append_from(m, 0, Transform());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "SurfaceTool: Index array not a multiple of 3.");
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	EXPECT_EQ(indices_of(odd).size(), 7u);

	// Indices come in unchecked: one at the int limit wraps instead of overflowing, and
	// the expansion refuses it later.
	Ref<SurfaceTool> far = triangles({ Vector3(), Vector3(), Vector3() });
	far->append_from(raw_mesh(arrays_of(vec3s({ Vector3() }), ints({ 2147483647, 0, 0 }))), 0, Transform());
	// Three vertices are there already: 2147483647 + 3 wraps to the negative value with the bits
	// 0x80000002, and the two zeros become 3.
	EXPECT_EQ(indices_of(far), (std::vector<int>{ int(0x80000002u), 3, 3 }));
	far->deindex();
	// deindex refused the negative index and left the list alone; had it expanded, the list would
	// now be empty.
	EXPECT_EQ(indices_of(far).size(), 3u);
}

// ---- Normal maps of a whole mesh ----

TEST_F(SurfaceToolTest, RegenNormalmapsRebuildsEverySurface) {
	// A mesh without surfaces must pass through unchanged.
	Ref<ArrayMesh> empty = new_mesh();
	empty->regen_normalmaps();
	EXPECT_EQ(empty->get_surface_count(), 0);

	Ref<ArrayMesh> m = new_mesh();
	const Ref<Material> mat = new_material();
	// The three surfaces differ on purpose: 0 is compressed, 1 has neither normals nor UVs, and 2
	// is uncompressed and carries the material. The z value marks each surface, so a changed order
	// would be seen.
	for (int s = 0; s < 3; s++) {
		Array a = arrays_of(vec3s({ Vector3(0, 0, float(s)), Vector3(1, 0, float(s)), Vector3(0, 1, float(s)) }),
				ints({ 0, 1, 2 }));
		if (s != 1) {
			a[Mesh::ARRAY_NORMAL] = vec3s({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
			a[Mesh::ARRAY_TEX_UV] = vec2s({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) });
		}
		m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, a, Array(), s == 2 ? 0 : Mesh::ARRAY_COMPRESS_DEFAULT);
	}
	m->surface_set_name(0, "front");
	m->surface_set_material(2, mat);

	{
		ReportCapture capture;
		m->regen_normalmaps();
		// The surface without UVs is reported and comes back without tangents.
		EXPECT_TRUE(capture.has_condition("Condition \"!(format & Mesh::ARRAY_FORMAT_TEX_UV)\" is true."));
	}
	ASSERT_EQ(m->get_surface_count(), 3);
	// Surface 1 cannot get tangents, but it must still come back in its place; dropping it would
	// shift the number of surface 2 and its material.
	for (int s = 0; s < 3; s++) {
		const PoolVector3Array v = m->surface_get_arrays(s)[Mesh::ARRAY_VERTEX];
		EXPECT_EQ(v[0].z, float(s));
		EXPECT_EQ(bool(m->surface_get_format(s) & Mesh::ARRAY_FORMAT_TANGENT), s != 1) << s;
	}
	EXPECT_EQ(m->surface_get_name(0), String("front"));
	EXPECT_EQ(m->surface_get_material(2), mat);
	// Each surface keeps its own compression setting: on for surface 0, off for surface 2.
	EXPECT_EQ(m->surface_get_format(0) & Mesh::ARRAY_COMPRESS_DEFAULT, uint32_t(Mesh::ARRAY_COMPRESS_DEFAULT));
	EXPECT_EQ(m->surface_get_format(2) & Mesh::ARRAY_COMPRESS_DEFAULT, 0u);
	const std::vector<float> t = list_of(PoolRealArray(m->surface_get_arrays(2)[Mesh::ARRAY_TANGENT]));
	ASSERT_EQ(t.size(), 12u);
	// u grows along +x on this surface, so the tangent points that way.
	EXPECT_NEAR(t[0], 1.0f, 1e-5f);
}

// Surfaces that cannot pass through the tool without loss must be left as they are, with a
// warning. The two cases are blend shapes and 2D positions.
TEST_F(SurfaceToolTest, RegenNormalmapsKeepsMorphTargets) {
	Ref<ArrayMesh> m = new_mesh();
	m->add_blend_shape("open");
	Array base = arrays_of(vec3s({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	base[Mesh::ARRAY_NORMAL] = vec3s({ Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1) });
	// A copy, so that replacing the positions does not change the base arrays that go into the
	// same call.
	Array shape = base.duplicate();
	shape[Mesh::ARRAY_VERTEX] = vec3s({ Vector3(0, 0, 3), Vector3(1, 0, 3), Vector3(0, 1, 3) });
	Array shapes;
	shapes.push_back(shape);
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, base, shapes, 0);
	m->surface_set_name(0, "face");
	const Ref<Material> mat = new_material();
	m->surface_set_material(0, mat);

	ReportCapture capture;
	m->regen_normalmaps();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	ASSERT_EQ(m->get_surface_count(), 1);
	const Array kept = m->surface_get_blend_shape_arrays(0);
	ASSERT_EQ(kept.size(), 1);
	// The third vertex of the shape still has its z of 3, so the shape kept its own positions.
	EXPECT_EQ(PoolVector3Array(Array(kept[0])[Mesh::ARRAY_VERTEX])[2], Vector3(0, 1, 3));
	EXPECT_EQ(m->surface_get_name(0), String("face"));
	EXPECT_EQ(m->surface_get_material(0), mat);

	// 2D points would be read as 3D ones and lose their kind: such a surface is kept too.
	Ref<ArrayMesh> flat = new_mesh();
	Array points;
	// The array needs all its slots before a single one can be filled; the others stay null.
	points.resize(Mesh::ARRAY_MAX);
	points[Mesh::ARRAY_VERTEX] = vec2s({ Vector2(0, 0), Vector2(2, 0), Vector2(0, 2) });
	flat->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, points, Array(), 0);
	ReportCapture flat_capture;
	flat->regen_normalmaps();
	EXPECT_EQ(flat_capture.count(), 1u);
	ASSERT_EQ(flat->get_surface_count(), 1);
	EXPECT_TRUE(flat->surface_get_format(0) & Mesh::ARRAY_FLAG_USE_2D_VERTICES);
	// Equal arrays mean that the positions kept their 2D type as well as their values.
	EXPECT_EQ(flat->surface_get_arrays(0)[Mesh::ARRAY_VERTEX], points[Mesh::ARRAY_VERTEX]);
}
