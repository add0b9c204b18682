/*
 * Gives the surface tests a running visual server and converts between std::vector and the
 * engine's containers. The fixture registers the classes it needs if they are absent, then builds
 * settings, message queue and server for each test and frees them in reverse order. The free
 * functions work in both directions: some build pooled arrays and a surface array from plain
 * values, others turn results back into std::vector for comparison. A mesh that returns its arrays
 * unchecked lets a test feed malformed input to the tools.
 */
#ifndef ZARVO_TESTS_SURFACE_TEST_SUPPORT_H
#define ZARVO_TESTS_SURFACE_TEST_SUPPORT_H

// A visual server on the headless back end, which keeps mesh surfaces, and small builders
// of surface arrays for the surface tool and mesh data tool tests.

#include <gtest/gtest.h>

#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/surface_tool.h"
#include "servers/visual/visual_server_raster.h"

namespace surface_test {

class SurfaceFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	VisualServer *vs = nullptr;

	static void SetUpTestSuite() {
		// Registration lasts for the whole process, while this function runs once for each suite
		// built on the fixture. The check keeps a second suite from registering again; one class
		// stands for its group, and bases come before the classes derived from them.
		if (!ClassDB::class_exists("VisualServerRaster")) {
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
		}
		if (!ClassDB::class_exists("SurfaceTool")) {
			ClassDB::register_virtual_class<Mesh>();
			ClassDB::register_class<ArrayMesh>();
			ClassDB::register_class<SurfaceTool>();
			ClassDB::register_class<MeshDataTool>();
		}
	}

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	void TearDown() override {
		vs->finish();
		free_object(vs);
		free_object(queue);
		free_object(settings);
		ClassDB::cleanup_defaults();
	}

	static Ref<ArrayMesh> new_mesh() {
		Ref<ArrayMesh> m;
		m.create_new();
		return m;
	}

	// Each call makes a new object, so two results can serve as two different materials.
	static Ref<Material> new_material() {
		Ref<ShaderMaterial> m;
		m.create_new();
		return m;
	}
};

// One triangle surface whose arrays are handed out exactly as given, as no server-backed
// mesh would: the readers must check them themselves.
class RawArrayMesh : public ArrayMesh {
public:
	Array arrays;
	// The index is ignored throughout this class, so any surface number is answered with the same
	// data.
	int get_surface_count() const override { return 1; }
	Array surface_get_arrays(int) const override { return arrays; }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	// Reports vertices alone whatever arrays holds, so the format does not reveal an index slot or
	// a malformed one.
	uint32_t surface_get_format(int) const override { return Mesh::ARRAY_FORMAT_VERTEX; }
	PrimitiveType surface_get_primitive_type(int) const override { return PRIMITIVE_TRIANGLES; }
	Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
};

inline Ref<ArrayMesh> raw_mesh(const Array &p_arrays) {
	Ref<RawArrayMesh> m;
	m.create_new();
	m->arrays = p_arrays;
	// The type is widened to ArrayMesh, but the getters are virtual and still answer from the raw
	// arrays.
	return m;
}

inline PoolVector3Array vec3s(const std::vector<Vector3> &p_values) {
	PoolVector3Array out;
	for (const Vector3 &v : p_values) {
		out.push_back(v);
	}
	return out;
}

inline PoolVector2Array vec2s(const std::vector<Vector2> &p_values) {
	PoolVector2Array out;
	for (const Vector2 &v : p_values) {
		out.push_back(v);
	}
	return out;
}

inline PoolIntArray ints(const std::vector<int> &p_values) {
	PoolIntArray out;
	for (int v : p_values) {
		out.push_back(v);
	}
	return out;
}

inline PoolRealArray reals(const std::vector<float> &p_values) {
	PoolRealArray out;
	for (float v : p_values) {
		out.push_back(v);
	}
	return out;
}

template <class T>
std::vector<T> list_of(const PoolVector<T> &p_values) {
	std::vector<T> out;
	for (int i = 0; i < p_values.size(); i++) {
		out.push_back(p_values[i]);
	}
	return out;
}

template <class T>
std::vector<T> list_of(const List<T> &p_values) {
	std::vector<T> out;
	// A List is walked by its elements; order is kept, and an empty list has a null front and
	// gives an empty vector.
	for (const typename List<T>::Element *e = p_values.front(); e; e = e->next()) {
		out.push_back(e->get());
	}
	return out;
}

// Nine null slots, the vertex slot filled and the index slot when given.
inline Array arrays_of(const PoolVector3Array &p_vertices, const PoolIntArray &p_indices = PoolIntArray()) {
	Array a;
	// The slots must exist before any is assigned. Those not set below stay null, which marks them
	// as absent.
	a.resize(Mesh::ARRAY_MAX);
	a[Mesh::ARRAY_VERTEX] = p_vertices;
	// An empty index array leaves its slot null, so passing one gives the same result as leaving
	// the argument out.
	if (p_indices.size()) {
		a[Mesh::ARRAY_INDEX] = p_indices;
	}
	return a;
}

} // namespace surface_test

#endif // ZARVO_TESTS_SURFACE_TEST_SUPPORT_H
