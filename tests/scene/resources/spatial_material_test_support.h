#ifndef ZARVO_TESTS_SPATIAL_MATERIAL_TEST_SUPPORT_H
#define ZARVO_TESTS_SPATIAL_MATERIAL_TEST_SUPPORT_H

// The material storage of the material tests, which also logs line widths, on a back
// end a test makes reduced or not; and a fixture that checks every test leaves the
// shared shader cache and the dirty list as empty as it found them.

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scene/resources/material.h"
#include "tests/scene/resources/material_test_support.h"

namespace spatial_material_test {

class Storage : public material_test::Storage {
	std::map<const void *, RID> shaders_of;

public:
	void material_set_shader(RID p_material, RID p_shader) override {
		material_test::Storage::material_set_shader(p_material, p_shader);
		shaders_of[p_material.get_data()] = p_shader;
	}
	RID material_get_shader(RID p_material) const override {
		auto it = shaders_of.find(p_material.get_data());
		return it == shaders_of.end() ? RID() : it->second;
	}
	void material_set_line_width(RID p_material, float p_width) override {
		recording::log().add("material_set_line_width " + recording::log().name(p_material) + " " + recording::num(p_width));
	}
};

class Rasterizer : public recording::Rasterizer {
public:
	Storage spatial_storage;
	static inline Rasterizer *current = nullptr;
	// What the next back end made answers when asked whether it is reduced.
	static inline bool next_reduced = true;

	static ::Rasterizer *create_current() {
		current = new_object<Rasterizer>();
		current->reduced = next_reduced;
		recording::Rasterizer::current = current;
		return current;
	}
	RasterizerStorage *get_storage() override { return &spatial_storage; }
};

inline std::string fixture_path(const std::string &p_name) {
	return std::string(ZARVO_SOURCE_DIR) + "/tests/scene/resources/spatial_material_fixtures/" + p_name;
}

inline std::string read_fixture(const std::string &p_name) {
	std::ifstream in(fixture_path(p_name), std::ios::binary);
	std::stringstream buffer;
	buffer << in.rdbuf();
	return buffer.str();
}

class SpatialFixture : public material_test::Fixture {
protected:
	void SetUp() override {
		material_test::Fixture::SetUp();
		// The same server again, on the back end above.
		vs->finish();
		free_object(vs);
		::Rasterizer::set_create_func(Rasterizer::create_current);
		vs = new_object<VisualServerRaster>();
		vs->init();
		log.events.clear();
		log.names.clear();
		// Nothing of an earlier test may linger: it would be flushed against this server.
		ASSERT_EQ(SpatialMaterial::get_cache_size(), 0);
	}

	void TearDown() override {
		SpatialMaterial::flush_dirty_materials();
		EXPECT_EQ(SpatialMaterial::get_cache_size(), 0) << "a material outlived its test";
		material_test::Fixture::TearDown();
		Rasterizer::next_reduced = true;
	}

	// The headless back end in place of the recording one, which logs from one thread only.
	void use_headless_server() {
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	Storage &spatial_storage() { return Rasterizer::current->spatial_storage; }
	void set_reduced(bool p_reduced) { Rasterizer::current->reduced = p_reduced; }

	Ref<SpatialMaterial> make(const char *p_name = nullptr) {
		Ref<SpatialMaterial> m;
		m.create_new();
		if (p_name) {
			log.names[m->get_rid().get_data()] = p_name;
		}
		return m;
	}

	// The code of the shader the server material was last given.
	std::string code_of(const Ref<SpatialMaterial> &p_material) {
		RID shader = vs->material_get_shader(p_material->get_rid());
		return material_test::text(vs->shader_get_code(shader));
	}
};

} // namespace spatial_material_test

#endif // ZARVO_TESTS_SPATIAL_MATERIAL_TEST_SUPPORT_H
