#ifndef ZARVO_TESTS_LIGHT_PROBE_TEST_SUPPORT_H
#define ZARVO_TESTS_LIGHT_PROBE_TEST_SUPPORT_H

// What the light and probe tests share: a storage that hands out real handles for lights,
// reflection probes and GI probes, writes down every setting sent to them in order, and
// keeps a GI probe's values so that they can be read back (the headless one keeps none);
// and a fixture that puts it in place of the back end's storage on the 3D node fixture.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scene/resources/mesh.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/servers/visual/recording_rasterizer.h"

namespace light_probe_test {

inline std::string text(float p_value) {
	std::ostringstream s;
	s << p_value;
	return s.str();
}
inline std::string text(const Vector3 &p_v) {
	return "(" + text(p_v.x) + " " + text(p_v.y) + " " + text(p_v.z) + ")";
}
inline std::string text(const Color &p_c) {
	return "(" + text(p_c.r) + " " + text(p_c.g) + " " + text(p_c.b) + " " + text(p_c.a) + ")";
}
inline std::string text(bool p_value) {
	return p_value ? "true" : "false";
}

struct Handle : public RID_Data {
	std::string name;
	VS::InstanceKind kind = VS::INSTANCE_NONE;
	VS::LightType light_type = VS::LIGHT_OMNI;
	// A GI probe's values.
	AABB bounds;
	float cell_size = 0;
	Transform to_cell;
	PoolIntArray data;
	int range = 0;
	float energy = 0, bias = 0, normal_bias = 0, propagation = 0;
	bool interior = false, compress = false;
	uint32_t version = 1;
};

class Storage : public recording::Storage {
	mutable RID_Owner<Handle> handles;
	int made = 0;

	RID make(VS::InstanceKind p_kind, const std::string &p_prefix) {
		Handle *h = new_object<Handle>();
		h->kind = p_kind;
		h->name = p_prefix + std::to_string(made++);
		return handles.make_rid(h);
	}
	Handle *get(RID p_rid) const { return handles.getornull(p_rid); }
	void add(RID p_rid, const std::string &p_call, const std::string &p_args) {
		Handle *h = get(p_rid);
		sends.push_back(p_call + " " + (h ? h->name : std::string("none")) + " " + p_args);
	}

public:
	std::vector<std::string> sends;
	std::vector<std::string> textures; // the GI light textures asked for, by size

	std::string name(RID p_rid) const {
		Handle *h = get(p_rid);
		return h ? h->name : std::string("none");
	}
	Handle *handle(RID p_rid) const { return get(p_rid); }
	// The sends whose text starts with p_prefix, in order.
	std::vector<std::string> with(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &s : sends) {
			if (s.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(s);
			}
		}
		return out;
	}

	VS::InstanceKind get_base_type(RID p_rid) const override {
		Handle *h = get(p_rid);
		return h ? h->kind : RasterizerStorageDummy::get_base_type(p_rid);
	}
	bool free(RID p_rid) override {
		if (Handle *h = get(p_rid)) {
			sends.push_back("free " + h->name);
			handles.free(p_rid);
			free_object(h);
			return true;
		}
		return recording::Storage::free(p_rid);
	}

	RID light_create(VS::LightType p_type) override {
		static const char *const names[] = { "directional", "omni", "spot" };
		RID rid = make(VS::INSTANCE_LIGHT, names[p_type]);
		get(rid)->light_type = p_type;
		sends.push_back("light_create " + get(rid)->name);
		return rid;
	}
	VS::LightType light_get_type(RID p_light) const override {
		Handle *h = get(p_light);
		return h ? h->light_type : VS::LIGHT_OMNI;
	}
	AABB light_get_aabb(RID) const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
	void light_set_color(RID p_light, const Color &p_color) override { add(p_light, "color", text(p_color)); }
	void light_set_param(RID p_light, VS::LightParam p_param, float p_value) override {
		add(p_light, "param", std::to_string(int(p_param)) + " " + text(p_value));
	}
	void light_set_shadow(RID p_light, bool p_enabled) override { add(p_light, "shadow", text(p_enabled)); }
	void light_set_shadow_color(RID p_light, const Color &p_color) override { add(p_light, "shadow_color", text(p_color)); }
	void light_set_negative(RID p_light, bool p_enable) override { add(p_light, "negative", text(p_enable)); }
	void light_set_cull_mask(RID p_light, uint32_t p_mask) override { add(p_light, "cull_mask", std::to_string(p_mask)); }
	void light_set_reverse_cull_face_mode(RID p_light, bool p_enabled) override {
		add(p_light, "reverse_cull", text(p_enabled));
	}
	void light_set_bake_mode(RID p_light, VS::LightBakeMode p_mode) override {
		add(p_light, "bake_mode", std::to_string(int(p_mode)));
	}
	void light_omni_set_shadow_mode(RID p_light, VS::LightOmniShadowMode p_mode) override {
		add(p_light, "omni_shadow_mode", std::to_string(int(p_mode)));
	}
	void light_omni_set_shadow_detail(RID p_light, VS::LightOmniShadowDetail p_detail) override {
		add(p_light, "omni_shadow_detail", std::to_string(int(p_detail)));
	}
	void light_directional_set_shadow_mode(RID p_light, VS::LightDirectionalShadowMode p_mode) override {
		add(p_light, "directional_shadow_mode", std::to_string(int(p_mode)));
	}
	void light_directional_set_blend_splits(RID p_light, bool p_enable) override {
		add(p_light, "blend_splits", text(p_enable));
	}
	void light_directional_set_shadow_depth_range_mode(RID p_light, VS::LightDirectionalShadowDepthRangeMode p_mode) override {
		add(p_light, "depth_range", std::to_string(int(p_mode)));
	}

	RID reflection_probe_create() override {
		RID rid = make(VS::INSTANCE_REFLECTION_PROBE, "reflection");
		sends.push_back("reflection_probe_create " + get(rid)->name);
		return rid;
	}
	AABB reflection_probe_get_aabb(RID) const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
	void reflection_probe_set_update_mode(RID p_probe, VS::ReflectionProbeUpdateMode p_mode) override {
		add(p_probe, "update_mode", std::to_string(int(p_mode)));
	}
	void reflection_probe_set_intensity(RID p_probe, float p_value) override { add(p_probe, "intensity", text(p_value)); }
	void reflection_probe_set_interior_ambient(RID p_probe, const Color &p_color) override {
		add(p_probe, "interior_ambient", text(p_color));
	}
	void reflection_probe_set_interior_ambient_energy(RID p_probe, float p_value) override {
		add(p_probe, "interior_ambient_energy", text(p_value));
	}
	void reflection_probe_set_interior_ambient_probe_contribution(RID p_probe, float p_value) override {
		add(p_probe, "interior_ambient_contrib", text(p_value));
	}
	void reflection_probe_set_max_distance(RID p_probe, float p_value) override { add(p_probe, "max_distance", text(p_value)); }
	void reflection_probe_set_extents(RID p_probe, const Vector3 &p_extents) override { add(p_probe, "extents", text(p_extents)); }
	void reflection_probe_set_origin_offset(RID p_probe, const Vector3 &p_offset) override {
		add(p_probe, "origin_offset", text(p_offset));
	}
	void reflection_probe_set_as_interior(RID p_probe, bool p_enable) override { add(p_probe, "interior", text(p_enable)); }
	void reflection_probe_set_enable_box_projection(RID p_probe, bool p_enable) override {
		add(p_probe, "box_projection", text(p_enable));
	}
	void reflection_probe_set_enable_shadows(RID p_probe, bool p_enable) override { add(p_probe, "shadows", text(p_enable)); }
	void reflection_probe_set_cull_mask(RID p_probe, uint32_t p_layers) override {
		add(p_probe, "cull_mask", std::to_string(p_layers));
	}

	RID gi_probe_create() override {
		RID rid = make(VS::INSTANCE_GI_PROBE, "gi");
		sends.push_back("gi_probe_create " + get(rid)->name);
		return rid;
	}
	void gi_probe_set_bounds(RID p_probe, const AABB &p_bounds) override {
		add(p_probe, "gi_bounds", text(p_bounds.position) + " " + text(p_bounds.size));
		if (Handle *h = get(p_probe)) {
			h->bounds = p_bounds;
		}
	}
	AABB gi_probe_get_bounds(RID p_probe) const override { return get(p_probe) ? get(p_probe)->bounds : AABB(); }
	void gi_probe_set_cell_size(RID p_probe, float p_size) override {
		add(p_probe, "gi_cell_size", text(p_size));
		if (Handle *h = get(p_probe)) {
			h->cell_size = p_size;
		}
	}
	float gi_probe_get_cell_size(RID p_probe) const override { return get(p_probe) ? get(p_probe)->cell_size : 0.0f; }
	void gi_probe_set_to_cell_xform(RID p_probe, const Transform &p_xform) override {
		add(p_probe, "gi_to_cell", text(p_xform.origin));
		if (Handle *h = get(p_probe)) {
			h->to_cell = p_xform;
		}
	}
	Transform gi_probe_get_to_cell_xform(RID p_probe) const override {
		return get(p_probe) ? get(p_probe)->to_cell : Transform();
	}
	void gi_probe_set_dynamic_data(RID p_probe, const PoolIntArray &p_data) override {
		add(p_probe, "gi_data", std::to_string(p_data.size()));
		if (Handle *h = get(p_probe)) {
			h->data = p_data;
			h->version++;
		}
	}
	PoolIntArray gi_probe_get_dynamic_data(RID p_probe) const override {
		return get(p_probe) ? get(p_probe)->data : PoolIntArray();
	}
	uint32_t gi_probe_get_version(RID p_probe) const override { return get(p_probe) ? get(p_probe)->version : 0; }
	void gi_probe_set_dynamic_range(RID p_probe, int p_range) override {
		add(p_probe, "gi_range", std::to_string(p_range));
		if (Handle *h = get(p_probe)) {
			h->range = p_range;
		}
	}
	int gi_probe_get_dynamic_range(RID p_probe) const override { return get(p_probe) ? get(p_probe)->range : 0; }
	void gi_probe_set_energy(RID p_probe, float p_value) override {
		add(p_probe, "gi_energy", text(p_value));
		if (Handle *h = get(p_probe)) {
			h->energy = p_value;
		}
	}
	float gi_probe_get_energy(RID p_probe) const override { return get(p_probe) ? get(p_probe)->energy : 0.0f; }
	void gi_probe_set_bias(RID p_probe, float p_value) override {
		add(p_probe, "gi_bias", text(p_value));
		if (Handle *h = get(p_probe)) {
			h->bias = p_value;
		}
	}
	float gi_probe_get_bias(RID p_probe) const override { return get(p_probe) ? get(p_probe)->bias : 0.0f; }
	void gi_probe_set_normal_bias(RID p_probe, float p_value) override {
		add(p_probe, "gi_normal_bias", text(p_value));
		if (Handle *h = get(p_probe)) {
			h->normal_bias = p_value;
		}
	}
	float gi_probe_get_normal_bias(RID p_probe) const override { return get(p_probe) ? get(p_probe)->normal_bias : 0.0f; }
	void gi_probe_set_propagation(RID p_probe, float p_value) override {
		add(p_probe, "gi_propagation", text(p_value));
		if (Handle *h = get(p_probe)) {
			h->propagation = p_value;
		}
	}
	float gi_probe_get_propagation(RID p_probe) const override { return get(p_probe) ? get(p_probe)->propagation : 0.0f; }
	void gi_probe_set_interior(RID p_probe, bool p_enable) override {
		add(p_probe, "gi_interior", text(p_enable));
		if (Handle *h = get(p_probe)) {
			h->interior = p_enable;
		}
	}
	bool gi_probe_is_interior(RID p_probe) const override { return get(p_probe) ? get(p_probe)->interior : false; }
	void gi_probe_set_compress(RID p_probe, bool p_enable) override {
		add(p_probe, "gi_compress", text(p_enable));
		if (Handle *h = get(p_probe)) {
			h->compress = p_enable;
		}
	}
	bool gi_probe_is_compressed(RID p_probe) const override { return get(p_probe) ? get(p_probe)->compress : false; }
	RID gi_probe_create_dynamic_data(int p_width, int p_height, int p_depth, int) override {
		textures.push_back(std::to_string(p_width) + "x" + std::to_string(p_height) + "x" + std::to_string(p_depth));
		return RID();
	}

	~Storage() override {
		handles.free_all([](Handle *p_h) { free_object(p_h); });
	}
};

// A mesh that hands out exactly the arrays it is given, checked or not, with a box a
// test sets.
class BakeTestMesh : public Mesh {
	ZARVO_CLASS(BakeTestMesh, Mesh);

public:
	std::vector<Array> surfaces;
	std::vector<PrimitiveType> primitives;
	std::vector<Ref<Material>> materials;
	AABB box = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));

	// One surface of triangles; normals, UVs and indices only when given.
	void add(const std::vector<Vector3> &p_vertices, const std::vector<Vector3> &p_normals = {},
			const std::vector<Vector2> &p_uvs = {}, const std::vector<int> &p_indices = {},
			PrimitiveType p_primitive = PRIMITIVE_TRIANGLES, const Ref<Material> &p_material = Ref<Material>()) {
		Array a;
		a.resize(ARRAY_MAX);
		PoolVector3Array v, n;
		PoolVector2Array uv;
		PoolIntArray index;
		for (const Vector3 &p : p_vertices) {
			v.push_back(p);
		}
		for (const Vector3 &p : p_normals) {
			n.push_back(p);
		}
		for (const Vector2 &p : p_uvs) {
			uv.push_back(p);
		}
		for (int i : p_indices) {
			index.push_back(i);
		}
		a[ARRAY_VERTEX] = v;
		if (n.size()) {
			a[ARRAY_NORMAL] = n;
		}
		if (uv.size()) {
			a[ARRAY_TEX_UV] = uv;
		}
		if (index.size()) {
			a[ARRAY_INDEX] = index;
		}
		surfaces.push_back(a);
		primitives.push_back(p_primitive);
		materials.push_back(p_material);
	}

	int get_surface_count() const override { return int(surfaces.size()); }
	int surface_get_array_len(int p_idx) const override { return PoolVector3Array(surfaces[size_t(p_idx)][0]).size(); }
	int surface_get_array_index_len(int) const override { return 0; }
	Array surface_get_arrays(int p_surface) const override { return surfaces[size_t(p_surface)]; }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	uint32_t surface_get_format(int) const override { return ARRAY_FORMAT_VERTEX; }
	PrimitiveType surface_get_primitive_type(int p_idx) const override { return primitives[size_t(p_idx)]; }
	void surface_set_material(int p_idx, const Ref<Material> &p_material) override { materials[size_t(p_idx)] = p_material; }
	Ref<Material> surface_get_material(int p_idx) const override { return materials[size_t(p_idx)]; }
	int get_blend_shape_count() const override { return 0; }
	StringName get_blend_shape_name(int) const override { return StringName(); }
	void set_blend_shape_name(int, const StringName &) override {}
	AABB get_aabb() const override { return box; }
};

} // namespace light_probe_test

// The 3D node fixture with the recording storage in place of the back end's own.
class LightProbeFixture : public SpatialNodeFixture {
protected:
	light_probe_test::Storage *storage = nullptr;
	RasterizerStorage *saved_storage = nullptr;

	void SetUp() override {
		SpatialNodeFixture::SetUp();
		saved_storage = VSG::storage;
		storage = new_object<light_probe_test::Storage>();
		VSG::storage = storage;
	}
	void TearDown() override {
		queue->flush();
		VSG::storage = saved_storage;
		free_object(storage);
		SpatialNodeFixture::TearDown();
	}
};

#endif // ZARVO_TESTS_LIGHT_PROBE_TEST_SUPPORT_H
