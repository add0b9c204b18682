// Mesh instances: per-surface overrides across mesh changes, blend-shape and material
// properties, skin binding on the server and on the processor (its vertices checked
// against numpy's linear-blend skinning), the collision and debug-tangent tools, and
// multimesh instances.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "servers/physics/physics_server_sw.h"
#include "tests/core/python_runner.h"
#include "tests/scene/3d/skeleton_test_support.h"
#include "tests/test_utils.h"

using namespace skeleton_test;

namespace {

// A mesh that hands out exactly the arrays it is given, checked or not.
class FakeMesh : public Mesh {
	ZARVO_CLASS(FakeMesh, Mesh);

public:
	// One entry per surface, each a full set of mesh arrays; the surface count and the vertex
	// counts below are read straight from here.
	std::vector<Array> surfaces;
	std::vector<StringName> shapes;
	// May be shorter than the surface list: an index past its end reads as a null material.
	std::vector<Ref<Material>> surface_materials;

	int get_surface_count() const override { return int(surfaces.size()); }
	int surface_get_array_len(int p_idx) const override { return PoolVector3Array(surfaces[size_t(p_idx)][0]).size(); }
	int surface_get_array_index_len(int) const override { return 0; }
	Array surface_get_arrays(int p_surface) const override { return surfaces[size_t(p_surface)]; }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	// The same format is reported for all surfaces, without a tangent bit even where add_surface
	// stored tangents, so tangents have to be found in the arrays themselves.
	uint32_t surface_get_format(int) const override { return ARRAY_FORMAT_VERTEX | ARRAY_FORMAT_NORMAL; }
	PrimitiveType surface_get_primitive_type(int) const override { return PRIMITIVE_TRIANGLES; }
	void surface_set_material(int, const Ref<Material> &) override {}
	Ref<Material> surface_get_material(int p_idx) const override {
		return size_t(p_idx) < surface_materials.size() ? surface_materials[size_t(p_idx)] : Ref<Material>();
	}
	int get_blend_shape_count() const override { return int(shapes.size()); }
	StringName get_blend_shape_name(int p_index) const override { return shapes[size_t(p_index)]; }
	void set_blend_shape_name(int, const StringName &) override {}
	// A fixed box unrelated to the vertices, so a test can recognise that an instance took its
	// bounds from the mesh.
	AABB get_aabb() const override { return AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)); }

	// Tangents are counted in floats, four to a vertex, and separately from the vertices, so a
	// surface can be built with too few: 5 vertices and 8 floats leave the last three vertices
	// without one.
	void add_surface(int p_vertices, int p_tangent_floats) {
		Array a;
		a.resize(ARRAY_MAX);
		PoolVector3Array v, n;
		PoolRealArray t;
		for (int i = 0; i < p_vertices; i++) {
			v.push_back(Vector3(real_t(i), 0, 0));
			n.push_back(Vector3(0, 1, 0));
		}
		for (int i = 0; i < p_tangent_floats; i++) {
			// Gives the repeating group 1, 0, 0, 1: a tangent along x with a positive fourth
			// component.
			t.push_back((i % 4 == 0 || i % 4 == 3) ? 1.0f : 0.0f);
		}
		a[ARRAY_VERTEX] = v;
		a[ARRAY_NORMAL] = n;
		a[ARRAY_TANGENT] = t;
		surfaces.push_back(a);
	}
	void change() { emit_changed(); }
};

class MeshInstanceTest : public SkeletonFixture {
protected:
	static void SetUpTestSuite() {
		register_skeleton_classes();
		FakeMesh::register_class_entry();
	}

	Ref<FakeMesh> fake_mesh(int p_surfaces) {
		Ref<FakeMesh> m;
		m.create_new();
		for (int i = 0; i < p_surfaces; i++) {
			// Three vertices and 12 floats make one complete tangent per vertex.
			m->add_surface(3, 12);
		}
		return m;
	}
	Ref<SpatialMaterial> material() {
		Ref<SpatialMaterial> m;
		m.create_new();
		return m;
	}
};

TEST_F(MeshInstanceTest, OverridesFollowTheSurfaceCount) {
	MeshInstance *mi = make<MeshInstance>("mi", root);
	EXPECT_EQ(String(mi->get_skeleton_path()), "..");
	const Ref<FakeMesh> five = fake_mesh(5);
	mi->set_mesh(five);
	EXPECT_EQ(mi->get_aabb().size, Vector3(4, 5, 6));
	std::vector<Ref<SpatialMaterial>> mats;
	for (int i = 0; i < 5; i++) {
		mats.push_back(material());
		// Each slot gets its own material, so the checks after the mesh changes can tell a kept
		// slot from a shifted one.
		mi->set_surface_material(i, mats.back());
	}
	vs->calls.clear();
	mi->set_mesh(five); // the same mesh: nothing at all
	EXPECT_TRUE(vs->calls.empty());

	// Going from five surfaces to three drops slots 3 and 4 and leaves slot 2 as it was.
	mi->set_mesh(fake_mesh(3));
	EXPECT_EQ(mi->get_surface_material_count(), 3);
	EXPECT_EQ(mi->get_surface_material(2), Ref<Material>(mats[2]));
	// Growing back to four adds an empty slot; the material that once sat at index 3 does not
	// return.
	mi->set_mesh(fake_mesh(4));
	EXPECT_TRUE(mi->get_surface_material(3).is_null());

	vs->calls.clear();
	mi->set_mesh(Ref<Mesh>());
	EXPECT_EQ(vs->with("base"), (std::vector<std::string>{ "base #-" }));
	EXPECT_EQ(mi->get_surface_material_count(), 4); // kept without a mesh
	EXPECT_EQ(mi->get_aabb(), AABB());

	// Material slots as properties; an index past the surfaces is not a property.
	mi->set_mesh(fake_mesh(2));
	// Starts as true, so the false expected below has to be written by the call. The later
	// blend-shape test starts from false for the same reason.
	bool valid = true;
	mi->set("material/2", material(), &valid);
	EXPECT_FALSE(valid);
	const Ref<SpatialMaterial> m1 = material();
	mi->set("material/1", m1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(mi->get_surface_material(1), Ref<Material>(m1));

	ReportCapture capture;
	mi->set_surface_material(7, m1);
	EXPECT_EQ(capture.last().condition, "Index p_surface = 7 is out of bounds (materials.size() = 2).");
	// With an override material the active one is found even for a surface past the end.
	mi->set_material_override(m1);
	// Earlier reports are dropped so that the count of zero speaks for the next call alone.
	capture.reports.clear();
	EXPECT_EQ(mi->get_active_material(9), Ref<Material>(m1));
	EXPECT_EQ(capture.count(), 0u);
	// The node leaves the tree before it is freed, since root still holds it as a child until
	// then.
	root->remove_child(mi);
	free_object(mi);
}

TEST_F(MeshInstanceTest, BlendShapesAndMaterialSlotsAreListedInOrder) {
	MeshInstance *mi = make<MeshInstance>("mi", root);
	Ref<FakeMesh> m = fake_mesh(3);
	// The names are deliberately out of alphabetical order: "a" is shape 1 but is listed first.
	// The property list therefore has to sort by name, while a weight set by name must still reach
	// index 1 on the server.
	m->shapes = { "b", "a" };
	mi->set_mesh(m);
	List<PropertyInfo> props;
	mi->get_property_list(&props);
	std::vector<std::string> dynamic;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		const String name = e->get().name;
		// Fixed properties of the class are filtered out, and the rest keep their listed order
		// because the comparison below depends on it.
		if (name.begins_with("blend_shapes/") || name.begins_with("material/")) {
			dynamic.push_back(name.utf8().get_data());
		}
	}
	EXPECT_EQ(dynamic, (std::vector<std::string>{ "blend_shapes/a", "blend_shapes/b", "material/0", "material/1",
							   "material/2" }));

	vs->calls.clear();
	bool valid = false;
	ReportCapture capture; // the fake mesh has no server mesh to hold the weights
	mi->set("blend_shapes/a", 2.5, &valid); // not clamped
	EXPECT_TRUE(valid);
	EXPECT_EQ(vs->with("blend"), (std::vector<std::string>{ "blend 1 2.5" }));
	EXPECT_EQ(float(mi->get("blend_shapes/a")), 2.5f);
	root->remove_child(mi);
	free_object(mi);
}

TEST_F(MeshInstanceTest, HardwareSkinningAttachesTheSkinSkeleton) {
	Skeleton *sk = make<Skeleton>("sk", root);
	sk->add_bone("a");
	// Made without a parent, so nothing is bound until it is added under the skeleton, where the
	// default path ".." resolves to that skeleton.
	MeshInstance *mi = make<MeshInstance>("mi");
	mi->set_mesh(fake_mesh(1));
	vs->calls.clear();
	sk->add_child(mi);
	ASSERT_TRUE(mi->get_skin_reference().is_valid());
	EXPECT_TRUE(mi->get_skin().is_null()); // the user's choice stays empty
	// Exactly one attach call is expected, carrying the skeleton of the skin reference rather than
	// some other id.
	EXPECT_EQ(vs->with("skeleton"),
			(std::vector<std::string>{ "skeleton " + InstanceCallLog::rid(mi->get_skin_reference()->get_skeleton()) }));

	ReportCapture capture;
	// The processor pass refuses to run by hand while skinning is left to the server.
	mi->_update_skinning();
	EXPECT_EQ(capture.last().condition, "Condition \"!_is_software_skinning_enabled()\" is true.");
	root->remove_child(sk);
	free_object(sk);
}

// Processor skinning: a lines surface is refused, so the triangles come first in the
// copy; one influence names a bone the skeleton does not have and is left out.
TEST_F(MeshInstanceTest, ProcessorSkinningMatchesNumpyLinearBlend) {
	settings->set_setting("rendering/quality/skinning/force_software_skinning", true);
	// The setting is written first and the switch reset after it, before any instance is made, so
	// that the instances below take the processor path.
	MeshInstance::reset_software_skinning_switch();

	// A fixed seed repeats the engine's sequence from run to run. The expected values are computed
	// from the generated data, so no check relies on particular random numbers.
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	Skeleton *sk = make<Skeleton>("sk", root);
	const int bone_count = 3;
	for (int b = 0; b < bone_count; b++) {
		sk->add_bone("b" + String::from_int64(b));
		sk->set_bone_rest(b, Transform(Basis(), Vector3(u(rng), u(rng), u(rng))));
		// The axis has a fixed z of 1, so it cannot be zero when it is normalized.
		sk->set_bone_pose(b, Transform(Basis().rotated(Vector3(u(rng), u(rng), 1).normalized(), u(rng)),
									 Vector3(u(rng), u(rng), u(rng))));
	}
	// The bones form a chain 0, 1, 2, so a pose on bone 0 also moves the other two.
	sk->set_bone_parent(1, 0);
	sk->set_bone_parent(2, 1);

	const int n = 30;
	PoolVector3Array verts, norms;
	PoolIntArray bones;
	PoolRealArray weights;
	std::ostringstream input;
	for (int v = 0; v < n; v++) {
		verts.push_back(Vector3(u(rng), u(rng), u(rng)) * 3.0f);
		norms.push_back(Vector3(u(rng), u(rng), u(rng) + 2.0f).normalized());
		// The weights are not scaled to sum to 1: the total can lie anywhere from 0.5 to 1.45. The
		// reference blend does not divide by the sum either, so a pass that did would fail here.
		float w[4] = { 0.5f + 0.5f * std::fabs(u(rng)), 0.25f * std::fabs(u(rng)), 0.2f * std::fabs(u(rng)), 0 };
		// For vertex 5 the third influence names bone 3, one past the last valid index of 2.
		int bi[4] = { int(rng() % bone_count), int(rng() % bone_count), v == 5 ? bone_count : int(rng() % bone_count), 0 };
		for (int k = 0; k < 4; k++) {
			bones.push_back(bi[k]);
			weights.push_back(w[k]);
		}
	}
	Array tri;
	tri.resize(Mesh::ARRAY_MAX);
	tri[Mesh::ARRAY_VERTEX] = verts;
	tri[Mesh::ARRAY_NORMAL] = norms;
	tri[Mesh::ARRAY_BONES] = bones;
	tri[Mesh::ARRAY_WEIGHTS] = weights;
	Array lines = tri;
	lines = Array();
	lines.resize(Mesh::ARRAY_MAX);
	PoolVector3Array lv;
	lv.push_back(Vector3());
	lv.push_back(Vector3(1, 0, 0));
	PoolIntArray lb;
	PoolRealArray lw;
	// Two vertices with four influences each make eight entries; entries 0 and 4 carry the full
	// weight on bone 0.
	for (int k = 0; k < 8; k++) {
		lb.push_back(0);
		lw.push_back(k % 4 == 0 ? 1.0f : 0.0f);
	}
	lines[Mesh::ARRAY_VERTEX] = lv;
	lines[Mesh::ARRAY_BONES] = lb;
	lines[Mesh::ARRAY_WEIGHTS] = lw;
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	// The order matters: with the lines at index 0 and the triangles at index 1, the surface index
	// in the source differs from that in the copy, which the material check below relies on.
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, lines);
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, tri);
	ASSERT_EQ(mesh->get_surface_count(), 2);

	MeshInstance *mi = make<MeshInstance>("mi");
	mi->set_mesh(mesh);
	const Ref<SpatialMaterial> over = material();
	mi->set_surface_material(1, over);
	ReportCapture capture;
	// Both the call log and the report capture must be in place before the instance is added,
	// because joining the skeleton is what builds the copy and reports the refused surface.
	vs->calls.clear();
	sk->add_child(mi);
	EXPECT_TRUE(capture.has_condition(
			"Condition \"Mesh::PRIMITIVE_TRIANGLES != mesh->surface_get_primitive_type(surface_index)\" is true. Continuing."));
	const Ref<ArrayMesh> copy = mi->get_software_skinned_mesh();
	ASSERT_TRUE(copy.is_valid());
	EXPECT_EQ(copy->get_surface_count(), 1);
	EXPECT_EQ(mi->get_base(), copy->get_rid());
	// The override of source surface 1 goes to copy surface 0, which shows it.
	EXPECT_EQ(vs->with("surface_material"), (std::vector<std::string>{ "surface_material 0 " + InstanceCallLog::rid(over->get_rid()) }));
	// The server instance gets an empty skeleton, since the vertices arrive already deformed and
	// would otherwise be skinned twice.
	EXPECT_EQ(vs->with("skeleton"), (std::vector<std::string>{ "skeleton #-" }));

	// Cleared just before the flush so that the single region counted next comes from this pass.
	storage().regions.clear();
	queue->flush(); // the skeleton update uploads the binds, then the pass runs
	ASSERT_EQ(storage().regions.size(), 1u);
	const SkinStorage::Region &region = storage().regions[0];
	EXPECT_EQ(region.surface, 0);
	EXPECT_EQ(region.mesh, copy->get_rid());

	// The mesh's own data is the reference: it keeps normals and weights compressed.
	const Array stored = mesh->surface_get_arrays(1);
	// The generated arrays are replaced by what the mesh gives back. Comparing with the originals
	// would add the compression error of normals and weights to the difference and could exceed
	// the tolerance.
	verts = stored[Mesh::ARRAY_VERTEX];
	norms = stored[Mesh::ARRAY_NORMAL];
	bones = stored[Mesh::ARRAY_BONES];
	weights = stored[Mesh::ARRAY_WEIGHTS];
	ASSERT_EQ(verts.size(), n);
	const RID server_skeleton = mi->get_skin_reference()->get_skeleton();
	// Nine significant digits are enough to carry a 32-bit float through text and back unchanged.
	input.precision(9);
	input << n << " " << bone_count << "\n";
	for (int b = 0; b < bone_count; b++) {
		input << transform_text(storage().skeleton_bone_get_transform(server_skeleton, b)) << "\n";
	}
	for (int v = 0; v < n; v++) {
		const Vector3 p = verts[v];
		const Vector3 nn = norms[v];
		input << p.x << " " << p.y << " " << p.z << " " << nn.x << " " << nn.y << " " << nn.z;
		for (int k = 0; k < 4; k++) {
			input << " " << bones[v * 4 + k] << " " << weights[v * 4 + k];
		}
		input << "\n";
	}
	// The whole blend runs twice, first in single and then in double precision, printing six
	// numbers per vertex each time: 60 lines for 30 vertices. Bones past the skeleton are skipped,
	// and normals go through the blended basis without the origin and are not normalized
	// afterwards.
	const std::string script = R"(
import sys, numpy as np
data = sys.stdin.read().split("\n")
n, nb = [int(x) for x in data[0].split()]
for dt in (np.float32, np.float64):
    mats = []
    for b in range(nb):
        v = [float(x) for x in data[1 + b].split()]
        mats.append((np.array(v[:9], dtype=dt).reshape(3, 3), np.array(v[9:], dtype=dt)))
    for i in range(n):
        v = [float(x) for x in data[1 + nb + i].split()]
        p = np.array(v[0:3], dtype=dt); nrm = np.array(v[3:6], dtype=dt)
        basis = np.zeros((3, 3), dtype=dt); origin = np.zeros(3, dtype=dt)
        for k in range(4):
            bone = int(v[6 + 2 * k]); w = dt(v[7 + 2 * k])
            if bone >= nb:
                continue
            basis += w * mats[bone][0]; origin += w * mats[bone][1]
        out = list(basis @ p + origin) + list(basis @ nrm)
        print(" ".join("%.9g" % x for x in out))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input.str(), output));

	uint32_t offsets[Mesh::ARRAY_MAX];
	const uint32_t stride = vs->mesh_surface_make_offsets_from_format(copy->surface_get_format(0), n,
			copy->surface_get_array_index_len(0), offsets);
	// Checked before the raw reads below, which would run off the buffer if it were shorter than
	// the stride times the vertex count.
	ASSERT_GE(region.bytes.size(), size_t(stride) * n);
	std::istringstream result(output);
	// Pass 0 consumes the single-precision lines and pass 1 the double-precision ones; both are
	// compared with the same uploaded bytes, so the loop order must follow the script's print
	// order.
	for (int pass = 0; pass < 2; pass++) {
		for (int v = 0; v < n; v++) {
			float got[6];
			// Twelve bytes are three floats. The copying avoids any assumption about how the byte
			// buffer is aligned.
			memcpy(got, region.bytes.data() + size_t(v) * stride + offsets[Mesh::ARRAY_VERTEX], 12);
			memcpy(got + 3, region.bytes.data() + size_t(v) * stride + offsets[Mesh::ARRAY_NORMAL], 12);
			for (int k = 0; k < 6; k++) {
				double expected;
				result >> expected;
				// The tolerance is relative above 1 and absolute below it: an expected 3.0 allows
				// 3e-5, while 0.2 allows 1e-5.
				EXPECT_NEAR(double(got[k]), expected, 1e-5 * std::max(1.0, std::fabs(expected)))
						<< "pass " << pass << " vertex " << v << " item " << k;
			}
		}
	}

	capture.reports.clear();
	mi->hide();
	mi->_update_skinning();
	EXPECT_EQ(capture.last().condition, "Condition \"!is_visible()\" is true.");
	mi->show();

	// A skin reference whose skeleton is gone refuses a new mesh before changing anything.
	MeshInstance *apart = make<MeshInstance>("apart", root);
	apart->set_mesh(mesh);
	apart->set_skeleton_path(NodePath("../sk"));
	ASSERT_TRUE(apart->get_skin_reference().is_valid());
	root->remove_child(sk);
	free_object(sk);
	capture.reports.clear();
	apart->set_mesh(fake_mesh(1));
	EXPECT_EQ(capture.last().condition, "Condition \"!skin_ref->get_skeleton_node()\" is true.");
	EXPECT_EQ(apart->get_mesh(), Ref<Mesh>(mesh));
	// The old mesh is still connected, which shows that the refusal came before any disconnecting
	// and not halfway through the change.
	EXPECT_TRUE(mesh->is_connected("changed", apart, "_mesh_changed"));
	const Ref<SkinReference> held = apart->get_skin_reference();
	capture.reports.clear();
	apart->set_skeleton_path(NodePath("../elsewhere"));
	EXPECT_EQ(capture.last().condition, "Condition \"!skin_ref->get_skeleton_node()\" is true.");
	EXPECT_EQ(apart->get_skin_reference(), held); // the binding is not dropped
	root->remove_child(apart);
	free_object(apart);
}

// The processor pass for each set of switches (positions only; normals; normals and
// tangents; both with the inverse transpose under uneven scale) against the scalar blend
// written out here in the same order, bit for bit.
TEST_F(MeshInstanceTest, ProcessorSkinningVariantsMatchTheScalarBlendBitForBit) {
	settings->set_setting("rendering/quality/skinning/force_software_skinning", true);
	MeshInstance::reset_software_skinning_switch();

	std::mt19937 rng(5);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	Skeleton *sk = make<Skeleton>("sk", root);
	const int bone_count = 3;
	for (int b = 0; b < bone_count; b++) {
		sk->add_bone("b" + String::from_int64(b));
		sk->set_bone_rest(b, Transform(Basis().rotated(Vector3(u(rng), 1, u(rng)).normalized(), u(rng)).scaled(Vector3(1.5f, 0.5f, 2.0f)),
									 Vector3(u(rng), u(rng), u(rng))));
	}
	const int n = 12;
	PoolVector3Array verts, norms;
	PoolRealArray tangents, weights;
	PoolIntArray bones;
	for (int v = 0; v < n; v++) {
		verts.push_back(Vector3(u(rng), u(rng), u(rng)) * 2.0f);
		norms.push_back(Vector3(u(rng), u(rng), 1).normalized());
		const Vector3 t = Vector3(1, u(rng), u(rng)).normalized();
		tangents.push_back(t.x);
		tangents.push_back(t.y);
		tangents.push_back(t.z);
		tangents.push_back(v % 2 ? 1.0f : -1.0f);
		for (int k = 0; k < 4; k++) {
			// Vertex 3 names bone 5 in its second influence, although the bones end at 2.
			bones.push_back(v == 3 && k == 1 ? bone_count + 2 : int(rng() % bone_count));
			// Vertex 0 gets 0.1, 0.3, 0.5 and 0.7, a sum of 1.6, so here too the blend must take
			// weights as they come.
			weights.push_back(0.1f + 0.2f * float(k) + 0.01f * float(v));
		}
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = verts;
	arrays[Mesh::ARRAY_NORMAL] = norms;
	arrays[Mesh::ARRAY_TANGENT] = tangents;
	arrays[Mesh::ARRAY_BONES] = bones;
	arrays[Mesh::ARRAY_WEIGHTS] = weights;
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);

	struct Switches {
		const char *name;
		bool normals;
		bool tangents;
		bool correct;
	};
	const Switches variants[] = {
		{ "positions", false, false, false },
		{ "normals", true, false, false },
		{ "tangents", true, true, false },
		{ "corrected normals", true, false, true },
		{ "corrected tangents", true, true, true },
	};
	for (const Switches &variant : variants) {
		SCOPED_TRACE(variant.name);
		MeshInstance *mi = make<MeshInstance>("mi");
		mi->set_software_skinning_transform_normals(variant.normals);
		mi->set_mesh(mesh);
		const Ref<SpatialMaterial> m = material();
		// Normal mapping on the material is what asks for tangents, and the flag below asks for
		// the inverse transpose; the switch for normals sits on the instance instead.
		m->set_feature(SpatialMaterial::FEATURE_NORMAL_MAPPING, variant.tangents);
		m->set_flag(SpatialMaterial::FLAG_ENSURE_CORRECT_NORMALS, variant.correct);
		mi->set_surface_material(0, m);
		sk->add_child(mi);
		storage().regions.clear();
		queue->flush();
		ASSERT_EQ(storage().regions.size(), 1u);
		const Ref<ArrayMesh> copy = mi->get_software_skinned_mesh();
		ASSERT_TRUE(copy.is_valid());
		uint32_t offsets[Mesh::ARRAY_MAX];
		const uint32_t stride = vs->mesh_surface_make_offsets_from_format(copy->surface_get_format(0), n, 0, offsets);
		// This refers into the shared storage, so it is good only until the regions are cleared
		// for the next variant.
		const std::vector<uint8_t> &bytes = storage().regions[0].bytes;
		ASSERT_GE(bytes.size(), size_t(stride) * n);

		const Array stored = mesh->surface_get_arrays(0);
		const PoolVector3Array sv = stored[Mesh::ARRAY_VERTEX];
		const PoolVector3Array sn = stored[Mesh::ARRAY_NORMAL];
		const PoolRealArray st = stored[Mesh::ARRAY_TANGENT];
		const PoolIntArray sb = stored[Mesh::ARRAY_BONES];
		const PoolRealArray sw = stored[Mesh::ARRAY_WEIGHTS];
		const RID server_skeleton = mi->get_skin_reference()->get_skeleton();
		for (int v = 0; v < n; v++) {
			// m[4 * column + row]: basis columns, then the origin; a bone past the
			// skeleton counts as weight 0 on bone 0.
			float m4[16] = {};
			for (int k = 0; k < 4; k++) {
				const int bone = sb[v * 4 + k];
				const bool valid = bone < bone_count;
				// The invalid influence stays in the sum with weight 0 instead of being skipped,
				// so the number and order of additions match the pass.
				const float w = valid ? sw[v * 4 + k] : 0.0f;
				const Transform t = storage().skeleton_bone_get_transform(server_skeleton, valid ? bone : 0);
				for (int r = 0; r < 3; r++) {
					const float column[4] = { t.basis[r][0], t.basis[r][1], t.basis[r][2], t.origin[r] };
					for (int c = 0; c < 4; c++) {
						// The first influence is assigned, not added to the initial zero: adding
						// would turn a negative zero into a positive one, and the byte comparison
						// would see the difference.
						m4[4 * c + r] = k == 0 ? w * column[c] : m4[4 * c + r] + w * column[c];
					}
				}
			}
			const Vector3 p = sv[v];
			float expected[3];
			for (int r = 0; r < 3; r++) {
				// The terms are added in x, y, z, origin order. Float addition is not associative,
				// so regrouping them could change the last bits and fail the comparison.
				expected[r] = m4[r] * p.x + m4[4 + r] * p.y + m4[8 + r] * p.z + m4[12 + r];
			}
			EXPECT_EQ(memcmp(bytes.data() + size_t(v) * stride + offsets[Mesh::ARRAY_VERTEX], expected, 12), 0)
					<< "position of vertex " << v;
			if (!variant.normals) {
				continue;
			}
			if (variant.correct) {
				// The constructor takes rows while m4 holds columns, so row 0 is m4[0], m4[4],
				// m4[8]. This must follow the position check, because the loop below overwrites
				// the basis that positions use.
				const Basis nb = Basis(m4[0], m4[4], m4[8], m4[1], m4[5], m4[9], m4[2], m4[6], m4[10]).inverse().transposed();
				for (int r = 0; r < 3; r++) {
					for (int c = 0; c < 3; c++) {
						m4[c * 4 + r] = nb[r][c];
					}
				}
			}
			const Vector3 nn = sn[v];
			const Vector3 tt(st[v * 4], st[v * 4 + 1], st[v * 4 + 2]);
			for (int r = 0; r < 3; r++) {
				// Normals are directions, so the origin column is left out, and the result is not
				// normalized.
				expected[r] = m4[r] * nn.x + m4[4 + r] * nn.y + m4[8 + r] * nn.z;
			}
			EXPECT_EQ(memcmp(bytes.data() + size_t(v) * stride + offsets[Mesh::ARRAY_NORMAL], expected, 12), 0)
					<< "normal of vertex " << v;
			if (variant.tangents) {
				for (int r = 0; r < 3; r++) {
					expected[r] = m4[r] * tt.x + m4[4 + r] * tt.y + m4[8 + r] * tt.z;
				}
				// Covers x, y and z; the fourth tangent component is not compared.
				EXPECT_EQ(memcmp(bytes.data() + size_t(v) * stride + offsets[Mesh::ARRAY_TANGENT], expected, 12), 0)
						<< "tangent of vertex " << v;
			}
		}
		// Taken out before the next variant, so that its flush again yields a single region.
		sk->remove_child(mi);
		free_object(mi);
	}
}

TEST_F(MeshInstanceTest, CollisionHelpersNameTheirBodyOrReport) {
	// The bodies the helpers make own server objects.
	PhysicsServerSW *physics = new_object<PhysicsServerSW>();
	// The server is started before any body can be created and finished only after the nodes are
	// freed.
	physics->init();
	MeshInstance *mi = make<MeshInstance>("Rock", root);
	ReportCapture capture;
	// Without a mesh there is no shape to build, so the helper reports instead of adding an empty
	// body.
	mi->create_trimesh_collision();
	EXPECT_EQ(capture.last().condition, "Condition \"!static_body\" is true.");
	EXPECT_EQ(capture.last().function, "create_trimesh_collision");
	mi->create_multiple_convex_collisions();
	EXPECT_EQ(capture.last().condition, "Condition \"!static_body\" is true.");

	PoolVector3Array v;
	v.push_back(Vector3(0, 0, 0));
	v.push_back(Vector3(1, 0, 0));
	v.push_back(Vector3(0, 1, 0));
	Array a;
	a.resize(Mesh::ARRAY_MAX);
	a[Mesh::ARRAY_VERTEX] = v;
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, a);
	mi->set_mesh(mesh);
	capture.reports.clear();
	mi->create_convex_collision();
	if (ClassDB::class_exists("StaticBody") && ClassDB::class_exists("CollisionShape") &&
			ClassDB::class_exists("ConvexPolygonShape")) {
		ASSERT_EQ(mi->get_child_count(), 1);
		EXPECT_EQ(String(mi->get_child(0)->get_name()), "Rock_col");
		EXPECT_EQ(mi->get_child(0)->get_child_count(), 1);
	} else {
		// Without the physics node classes nothing is made, and that is said.
		EXPECT_EQ(mi->get_child_count(), 0);
		// A lower bound, because other steps may report as well; the final report is the one that
		// is pinned down.
		EXPECT_GE(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!static_body\" is true.");
	}
	root->remove_child(mi);
	free_object(mi);
	physics->finish();
	free_object(physics);
}

TEST_F(MeshInstanceTest, DebugTangentsDrawSixPointsPerVertexAndSkipShortArrays) {
	MeshInstance *mi = make<MeshInstance>("mi", root);
	Ref<FakeMesh> m;
	m.create_new();
	m->add_surface(4, 16);
	m->add_surface(5, 8); // tangents for two vertices only
	m->add_surface(3, 0); // no tangents at all: passed over
	mi->set_mesh(m);
	ReportCapture capture;
	mi->create_debug_tangents();
	// The short surface accounts for the one report; the surface without tangents is passed over
	// in silence.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_NE(capture.last().message.find("fewer normals or tangents"), std::string::npos);
	ASSERT_EQ(mi->get_child_count(), 1);
	MeshInstance *debug = Object::cast_to<MeshInstance>(mi->get_child(0));
	ASSERT_NE(debug, nullptr);
	EXPECT_EQ(String(debug->get_name()), "DebugTangents");
	// Only the complete surface contributes: four vertices with six points each give 24, which as
	// a line list is three segments per vertex.
	EXPECT_EQ(debug->get_mesh()->surface_get_array_len(0), 6 * 4);
	EXPECT_EQ(debug->get_mesh()->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
	// A second run adds another child rather than replacing the first, and the taken name forces a
	// different one.
	mi->create_debug_tangents();
	EXPECT_EQ(mi->get_child_count(), 2);
	EXPECT_NE(String(mi->get_child(1)->get_name()), "DebugTangents");
	root->remove_child(mi);
	free_object(mi);
}

TEST_F(MeshInstanceTest, MultiMeshInstanceBindsItsBaseEveryTime) {
	MultiMeshInstance *mmi = make<MultiMeshInstance>("mmi", root);
	Ref<MultiMesh> mm;
	mm.create_new();
	vs->calls.clear();
	mmi->set_multimesh(mm);
	// Unlike a mesh instance given its current mesh again, setting the same multimesh repeats the
	// server call, so two entries are expected.
	mmi->set_multimesh(mm);
	const std::string base = "base " + InstanceCallLog::rid(mm->get_rid());
	EXPECT_EQ(vs->with("base"), (std::vector<std::string>{ base, base }));
	EXPECT_EQ(mmi->get_faces(VisualInstance::FACES_SOLID).size(), 0);
	mmi->set_multimesh(Ref<MultiMesh>());
	EXPECT_EQ(vs->with("base").back(), "base #-");
	EXPECT_EQ(mmi->get_aabb(), AABB());
	root->remove_child(mmi);
	free_object(mmi);
}

} // namespace
