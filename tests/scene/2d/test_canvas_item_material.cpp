// Canvas item materials: shaders shared by key, deferred rebuilds, the generated text,
// refused modes, the particle parameters sent at once and hidden while unused; materials
// destroyed on workers while the main thread flushes.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scene/2d/canvas_item_material.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

class CanvasItemMaterialTest : public CanvasItemFixture {
protected:
	// The shared state lives for the run, as the scene classes' registration leaves it.
	static void SetUpTestSuite() { CanvasItemMaterial::init_shared_state(); }
	static Ref<CanvasItemMaterial> material() {
		Ref<CanvasItemMaterial> m;
		m.create_new();
		return m;
	}
};

TEST_F(CanvasItemMaterialTest, MaterialsWithTheSameSettingsShareOneShader) {
	vs->calls.clear();
	Ref<CanvasItemMaterial> a = material();
	Ref<CanvasItemMaterial> b = material();
	EXPECT_TRUE(vs->with("shader_create").empty()); // Only at the flush.
	EXPECT_EQ(vs->with("material_set_param").size(), 6u);
	CanvasItemMaterial::flush_pending_materials();
	EXPECT_EQ(vs->with("shader_create").size(), 1u);
	EXPECT_EQ(CanvasItemMaterial::get_shader_users(0), 2);
	EXPECT_EQ(a->get_current_key(), 0u);
	ASSERT_EQ(vs->shader_codes.size(), 1u);
	EXPECT_EQ(vs->shader_codes[0], String("shader_type canvas_item;\nrender_mode blend_mix;\n"));

	// Back and forth before a flush: no shader work.
	vs->calls.clear();
	a->set_blend_mode(CanvasItemMaterial::BLEND_MODE_ADD);
	a->set_blend_mode(CanvasItemMaterial::BLEND_MODE_MIX);
	CanvasItemMaterial::flush_pending_materials();
	EXPECT_TRUE(vs->calls.empty());

	// The key is blend | light << 4 | animation << 8.
	a->set_blend_mode(CanvasItemMaterial::BLEND_MODE_SUB);
	a->set_light_mode(CanvasItemMaterial::LIGHT_MODE_LIGHT_ONLY);
	a->set_particles_animation(true);
	CanvasItemMaterial::flush_pending_materials();
	EXPECT_EQ(a->get_current_key(), 2u | (2u << 4) | (1u << 8));
	EXPECT_EQ(CanvasItemMaterial::get_shader_users(0), 1);

	// Releasing the last user of a key frees its shader at once.
	const size_t frees = vs->with("free").size();
	b.unref();
	EXPECT_EQ(CanvasItemMaterial::get_shader_users(0), 0);
	EXPECT_GT(vs->with("free").size(), frees);
}

TEST_F(CanvasItemMaterialTest, ShaderTextFollowsTheModes) {
	EXPECT_EQ(CanvasItemMaterial::shader_code(1, 1, false), String("shader_type canvas_item;\nrender_mode blend_add,unshaded;\n"));
	EXPECT_EQ(CanvasItemMaterial::shader_code(4, 2, false),
			String("shader_type canvas_item;\nrender_mode blend_premul_alpha,light_only;\n"));
	const String particles = CanvasItemMaterial::shader_code(0, 0, true);
	EXPECT_TRUE(particles.begins_with("shader_type canvas_item;\nrender_mode blend_mix;\nuniform int particles_anim_h_frames;\n"));
	EXPECT_NE(particles.find("\t\tparticle_frame = clamp(particle_frame, 0.0, particle_total_frames - 1.0);\n"), -1);
	EXPECT_TRUE(particles.ends_with("floor(particle_frame / h_frames) / v_frames);\n}\n"));
}

TEST_F(CanvasItemMaterialTest, ModesOutsideTheirRangeAreRefused) {
	Ref<CanvasItemMaterial> m = material();
	CanvasItemMaterial::flush_pending_materials();
	ReportCapture capture;
	m->set_blend_mode(5);
	m->set_blend_mode(-1);
	m->set_light_mode(3);
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].condition, "Index p_mode = 5 is out of bounds (BLEND_MODE_PREMULT_ALPHA + 1 = 5).");
	EXPECT_EQ(m->get_blend_mode(), 0);
	EXPECT_EQ(m->get_light_mode(), 0);
	vs->calls.clear();
	CanvasItemMaterial::flush_pending_materials();
	EXPECT_TRUE(vs->calls.empty());
}

TEST_F(CanvasItemMaterialTest, SheetSettingsAreSentAtOnceAndHiddenWhileUnused) {
	Ref<CanvasItemMaterial> m = material();
	vs->calls.clear();
	m->set_particles_anim_h_frames(4);
	EXPECT_EQ(vs->calls, (Lines{ "material_set_param " + CanvasItemCallLog::str(m->get_rid()) + " particles_anim_h_frames 4" }));
	auto usage_of = [&](const char *p_name) {
		List<PropertyInfo> props;
		m->get_property_list(&props);
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			if (E->get().name == p_name) {
				return int(E->get().usage);
			}
		}
		return -1;
	};
	EXPECT_EQ(usage_of("particles_anim_h_frames"), 0);
	EXPECT_EQ(usage_of("particles_animation"), int(PROPERTY_USAGE_DEFAULT));
	m->set_particles_animation(true);
	EXPECT_EQ(usage_of("particles_anim_h_frames"), int(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(m->get_shader_mode(), Shader::MODE_CANVAS_ITEM);
}

// Materials made and dropped on loading threads while the main thread flushes: a
// destructor that left the pending list outside the class mutex corrupted the list the
// flush walks, or left the flush rebuilding a destroyed material. The headless server,
// not the call log, which records from one thread only.
class CanvasItemMaterialThreadTest : public ::testing::Test {
protected:
	VisualServerRaster *server = nullptr;

	void SetUp() override {
		CanvasItemMaterial::init_shared_state();
		RasterizerDummy::make_current();
		server = new_object<VisualServerRaster>();
		server->init();
	}
	void TearDown() override {
		server->finish();
		free_object(server);
	}
};

TEST_F(CanvasItemMaterialThreadTest, MaterialsDestroyedOnWorkersWhileTheMainThreadFlushes) {
	std::atomic<int> running(4);
	std::vector<std::thread> workers;
	for (int w = 0; w < 4; w++) {
		workers.emplace_back([w, &running]() {
			for (int i = 0; i < 1500; i++) {
				Ref<CanvasItemMaterial> m;
				m.create_new();
				m->set_blend_mode((i + w) % (CanvasItemMaterial::BLEND_MODE_PREMULT_ALPHA + 1));
			}
			running--;
		});
	}
	while (running.load()) {
		CanvasItemMaterial::flush_pending_materials();
	}
	for (std::thread &t : workers) {
		t.join();
	}
	CanvasItemMaterial::flush_pending_materials();
	for (int blend = 0; blend <= CanvasItemMaterial::BLEND_MODE_PREMULT_ALPHA; blend++) {
		EXPECT_EQ(CanvasItemMaterial::get_shader_users(CanvasItemMaterial::ShaderKey(blend)), 0) << blend;
	}
}

} // namespace
