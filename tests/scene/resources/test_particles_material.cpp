/*
 * Checks how a particles material turns its settings into server calls and shader text. Value
 * setters send a parameter at once; changes that can alter the text also queue the material. A
 * flush then computes each queued material's key and creates or reuses the cached shader for it.
 * Tests make materials through the fixture, empty the recorded calls with take, change settings,
 * flush, and compare calls, keys, user counts and text. Queue and cache belong to the class, not
 * to one test, so no material may outlive its test. The last test runs setters on worker threads
 * during main-thread flushes.
 */
#include <algorithm>
#include <atomic>
#include <map>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/particles_material.h"
#include "scene/resources/texture.h"
#include "tests/scene/resources/spatial_material_test_support.h"
#include "tests/test_utils.h"

using material_test::text;
typedef ParticlesMaterial PM;
typedef ParticlesMaterial::ShaderKey PKey;

namespace {

std::string particles_fixture_path(const std::string &p_name) {
	return std::string(ZARVO_SOURCE_DIR) + "/tests/scene/resources/particles_material_fixtures/" + p_name;
}

// Holds each test to an empty shader cache at both ends. The cache is shared by the whole class,
// so a single leftover material would shift the cache sizes and user counts that the next test
// compares.
class ParticlesMaterialTest : public spatial_material_test::SpatialFixture {
protected:
	void SetUp() override {
		spatial_material_test::SpatialFixture::SetUp();
		// A fatal failure in SetUp makes GoogleTest skip the test body, whose counts would mean
		// nothing with a shader already cached.
		ASSERT_EQ(PM::get_cache_size(), 0);
	}
	void TearDown() override {
		// A leftover material that is only queued has no cache entry yet, so the count alone would
		// miss it. Flushing first gives it one for the check below to see.
		PM::flush_dirty_materials();
		EXPECT_EQ(PM::get_cache_size(), 0) << "a particles material outlived its test";
		spatial_material_test::SpatialFixture::TearDown();
	}

	Ref<ParticlesMaterial> make_particles(const char *p_name = "m") {
		Ref<ParticlesMaterial> m;
		m.create_new();
		// From here on the log shows this material under p_name. With the default name, tests
		// expect lines such as "material_set_param m spread 10".
		log.names[m->get_rid().get_data()] = p_name;
		return m;
	}
	// Static, like the two helpers below, so that the lambdas in the case tables and the worker
	// threads can call it without capturing the fixture. Each call gives a new texture; for the
	// key it matters only that one is set, not which.
	static Ref<ImageTexture> image() {
		Ref<ImageTexture> t;
		t.create_new();
		return t;
	}
	// The texture comes without a curve, which is what lets the default-curve test tell whether a
	// setter put one in.
	static Ref<CurveTexture> curve() {
		Ref<CurveTexture> t;
		t.create_new();
		return t;
	}
	static Ref<GradientTexture> gradient() {
		Ref<GradientTexture> t;
		t.create_new();
		return t;
	}
	// Goes from the material to the shader the server holds for it and reads the text there. That
	// is what the last flush installed, so a test has to flush after changing settings.
	// generate_shader_code, by contrast, works from the current settings.
	std::string code_of_particles(const Ref<ParticlesMaterial> &p_material) {
		return material_test::text(vs->shader_get_code(vs->material_get_shader(p_material->get_rid())));
	}
};

// ---- Construction and setters ----

TEST_F(ParticlesMaterialTest, ConstructionSendsEveryValueInOrderAndQueuesOnce) {
	// Named after it is made: its sends carry the storage's own name.
	Ref<ParticlesMaterial> m = make_particles();
	const std::vector<std::string> sent = take("material_set_param");
	// The order is compared along with the values. The random values come after the emission and
	// ring settings and the colour comes last, so reordering the setter calls in the constructor
	// breaks this list even when no value changes.
	const std::vector<std::string> expected = {
		"material_set_param material1 direction (1, 0, 0)",
		"material_set_param material1 spread 45",
		"material_set_param material1 flatness 0",
		"material_set_param material1 initial_linear_velocity 0",
		"material_set_param material1 angular_velocity 0",
		"material_set_param material1 orbit_velocity 0",
		"material_set_param material1 linear_accel 0",
		"material_set_param material1 radial_accel 0",
		"material_set_param material1 tangent_accel 0",
		"material_set_param material1 damping 0",
		"material_set_param material1 initial_angle 0",
		"material_set_param material1 scale 1",
		"material_set_param material1 hue_variation 0",
		"material_set_param material1 anim_speed 0",
		"material_set_param material1 anim_offset 0",
		"material_set_param material1 emission_sphere_radius 1",
		"material_set_param material1 emission_box_extents (1, 1, 1)",
		"material_set_param material1 trail_divisor 1",
		"material_set_param material1 gravity (0, -9.8, 0)",
		"material_set_param material1 lifetime_randomness 0",
		// Sent at construction as well, so a points shader never reads an unset count.
		"material_set_param material1 emission_texture_point_count 1",
		"material_set_param material1 ring_height 1",
		"material_set_param material1 ring_inner_radius 0",
		"material_set_param material1 ring_radius 2",
		"material_set_param material1 ring_axis (0, 0, 1)",
		"material_set_param material1 initial_linear_velocity_random 0",
		"material_set_param material1 angular_velocity_random 0",
		"material_set_param material1 orbit_velocity_random 0",
		"material_set_param material1 linear_accel_random 0",
		"material_set_param material1 radial_accel_random 0",
		"material_set_param material1 tangent_accel_random 0",
		"material_set_param material1 damping_random 0",
		"material_set_param material1 initial_angle_random 0",
		"material_set_param material1 scale_random 0",
		"material_set_param material1 hue_variation_random 0",
		"material_set_param material1 anim_speed_random 0",
		"material_set_param material1 anim_offset_random 0",
		"material_set_param material1 color_value 1,1,1,1",
	};
	EXPECT_EQ(sent, expected);
	// Construction only queues the material. The applied key stays INVALID_KEY until a flush gives
	// it a shader; 0 could not mark that state, because 0 is the key of a material with default
	// settings.
	EXPECT_TRUE(m->is_queued());
	EXPECT_EQ(m->get_applied_key(), PM::INVALID_KEY);
	EXPECT_EQ(m->get_shader_mode(), Shader::MODE_PARTICLES);
	EXPECT_EQ(m->get_param(PM::PARAM_SCALE), 1.0f);
	EXPECT_EQ(m->get_param(PM::PARAM_DAMPING), 0.0f);
	EXPECT_EQ(m->get_spread(), 45.0f);
	EXPECT_EQ(m->get_gravity(), Vector3(0, -9.8f, 0));
	EXPECT_EQ(m->get_emission_ring_axis(), Vector3(0, 0, 1));
	EXPECT_EQ(m->get_emission_point_count(), 1);
	// is_class also accepts the name of a base class, while get_class gives the exact one.
	EXPECT_TRUE(m->is_class("Material"));
	EXPECT_EQ(m->get_class(), "ParticlesMaterial");
}

TEST_F(ParticlesMaterialTest, ValueSettersSendWithoutQueueing) {
	Ref<ParticlesMaterial> m = make_particles();
	// Construction has queued the material. Flushing takes it off the queue, so the is_queued
	// check at the end speaks for the setters alone.
	PM::flush_dirty_materials();
	take();
	m->set_spread(10);
	m->set_param(PM::PARAM_TANGENTIAL_ACCEL, 3);
	m->set_param_randomness(PM::PARAM_ANGLE, 0.5f);
	// A zero gravity reaches the server as a tiny downward vector, (0, -0.000001, 0), while the
	// getter still returns the exact zero. The stored and the sent value differ on purpose in the
	// checks below.
	m->set_gravity(Vector3(0, 0, 0));
	// Zero is accepted here and sent unchanged, unlike a zero trail divisor, which is refused.
	m->set_emission_point_count(0);
	m->set_spread(10); // the same value is sent again
	EXPECT_EQ(take("material_set_param"), (std::vector<std::string>{
		"material_set_param m spread 10",
		"material_set_param m tangent_accel 3",
		"material_set_param m initial_angle_random 0.5",
		"material_set_param m gravity (0, -0.000001, 0)",
		"material_set_param m emission_texture_point_count 0",
		"material_set_param m spread 10",
	}));
	EXPECT_EQ(m->get_gravity(), Vector3());
	EXPECT_FALSE(m->is_queued());
}

TEST_F(ParticlesMaterialTest, IndexChecksReportAndChangeNothing) {
	Ref<ParticlesMaterial> m = make_particles();
	take();
	// Catches the reports from here to the end of the test. The six setter calls give reports 0 to
	// 5 and the four getter calls 6 to 9, hence the count of ten and the indices used below.
	ReportCapture capture;
	m->set_param(PM::Parameter(12), 5);
	m->set_param(PM::Parameter(-1), 5);
	m->set_param_randomness(PM::PARAM_MAX, 5);
	m->set_param_texture(PM::PARAM_MAX, image());
	m->set_flag(PM::FLAG_MAX, true);
	m->set_emission_shape(PM::EMISSION_SHAPE_MAX);
	// A getter with a bad index reports as well, then falls back to 0, a null texture or false.
	EXPECT_EQ(m->get_param(PM::PARAM_MAX), 0.0f);
	EXPECT_EQ(m->get_param_randomness(PM::PARAM_MAX), 0.0f);
	EXPECT_TRUE(m->get_param_texture(PM::PARAM_MAX).is_null());
	EXPECT_FALSE(m->get_flag(PM::Flags(3)));
	ASSERT_EQ(capture.count(), 10u);
	for (const ReportCapture::Report &r : capture.reports) {
		EXPECT_EQ(r.file, "scene/resources/particles_material");
	}
	EXPECT_NE(capture.reports[0].condition.find("p_param"), std::string::npos);
	EXPECT_NE(capture.reports[0].condition.find("PARAM_MAX"), std::string::npos);
	EXPECT_NE(capture.reports[4].condition.find("FLAG_MAX"), std::string::npos);
	EXPECT_NE(capture.reports[5].condition.find("EMISSION_SHAPE_MAX"), std::string::npos);
	EXPECT_TRUE(take("material_set_param").empty());
	EXPECT_EQ(m->get_emission_shape(), PM::EMISSION_SHAPE_POINT);
	// Reads every parameter back to show that no refused call wrote over a stored value. Scale is
	// the one parameter that starts at 1.
	for (int i = 0; i < PM::PARAM_MAX; i++) {
		EXPECT_EQ(m->get_param(PM::Parameter(i)), i == PM::PARAM_SCALE ? 1.0f : 0.0f);
	}
}

TEST_F(ParticlesMaterialTest, TrailDivisorBelowOneIsRefused) {
	Ref<ParticlesMaterial> m = make_particles();
	take();
	ReportCapture capture;
	m->set_trail_divisor(0);
	m->set_trail_divisor(-3);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(m->get_trail_divisor(), 1);
	EXPECT_TRUE(take("material_set_param").empty());
	// A stored value goes through the same setter.
	bool valid = false;
	ClassDB::set_property(m.ptr(), "trail_divisor", 0, &valid);
	EXPECT_EQ(m->get_trail_divisor(), 1);
	m->set_trail_divisor(4);
	// The log was empty before the property write, so finding only this line also shows that the 0
	// refused through the property sent nothing.
	EXPECT_EQ(take("material_set_param"), std::vector<std::string>{ "material_set_param m trail_divisor 4" });
}

TEST_F(ParticlesMaterialTest, CurveTexturesGetDefaultCurvesOfTheirParameter) {
	Ref<ParticlesMaterial> m = make_particles();
	struct Case {
		PM::Parameter param;
		// When this is false the setter must leave the texture without a curve, and min and max
		// are not looked at.
		bool gets_curve;
		float min, max;
	};
	const Case cases[] = {
		{ PM::PARAM_INITIAL_LINEAR_VELOCITY, false, 0, 0 },
		{ PM::PARAM_ANGULAR_VELOCITY, true, -360, 360 },
		{ PM::PARAM_ORBIT_VELOCITY, true, -500, 500 },
		{ PM::PARAM_LINEAR_ACCEL, true, -200, 200 },
		{ PM::PARAM_RADIAL_ACCEL, true, -200, 200 },
		{ PM::PARAM_TANGENTIAL_ACCEL, true, -200, 200 },
		{ PM::PARAM_DAMPING, true, 0, 100 },
		{ PM::PARAM_ANGLE, true, -360, 360 },
		{ PM::PARAM_SCALE, true, 0, 1 },
		{ PM::PARAM_HUE_VARIATION, true, -1, 1 },
		{ PM::PARAM_ANIM_SPEED, true, 0, 200 },
		{ PM::PARAM_ANIM_OFFSET, false, 0, 0 },
	};
	// One material serves for the whole table, since each row sets a different parameter and
	// checks only its own texture. A default curve spans the row's range, for instance -360 to 360
	// for the angular velocity, and has two points.
	for (const Case &c : cases) {
		Ref<CurveTexture> t = curve();
		m->set_param_texture(c.param, t);
		EXPECT_EQ(t->get_curve().is_valid(), c.gets_curve) << c.param;
		if (c.gets_curve) {
			EXPECT_EQ(t->get_curve()->get_min_value(), c.min) << c.param;
			EXPECT_EQ(t->get_curve()->get_max_value(), c.max) << c.param;
			EXPECT_EQ(t->get_curve()->get_point_count(), 2);
		}
	}
	// A curve already there stays.
	Ref<CurveTexture> own = curve();
	Ref<Curve> c;
	c.create_new();
	own->set_curve(c);
	m->set_param_texture(PM::PARAM_DAMPING, own);
	EXPECT_EQ(own->get_curve(), c);
	// The curve was empty on purpose: it still has 0 points, where a default one put in its place,
	// or filled into it, would have 2.
	EXPECT_EQ(c->get_point_count(), 0);

	Ref<CurveTexture> trail = curve();
	m->set_trail_size_modifier(trail);
	ASSERT_TRUE(trail->get_curve().is_valid());
	EXPECT_EQ(trail->get_curve()->get_max_value(), 1.0f);
	// A null texture and a gradient have no curve to fill in. The setters must take both as they
	// are, and the gradient must come back unchanged in kind from a parameter that normally holds
	// a curve.
	m->set_trail_size_modifier(Ref<CurveTexture>());
	m->set_trail_color_modifier(gradient());
	m->set_param_texture(PM::PARAM_DAMPING, gradient());
	EXPECT_TRUE(m->get_param_texture(PM::PARAM_DAMPING)->is_class("GradientTexture"));
}

TEST_F(ParticlesMaterialTest, TextureSettersSendAndQueueEveryTime) {
	Ref<ParticlesMaterial> m = make_particles();
	PM::flush_dirty_materials();
	// The key of the default settings, kept to compare with once the texture has been set and
	// removed again.
	const PKey key = m->get_applied_key();
	take();
	Ref<CurveTexture> t = curve();
	m->set_param_texture(PM::PARAM_INITIAL_LINEAR_VELOCITY, t);
	EXPECT_EQ(take("material_set_param").size(), 1u);
	PM::flush_dirty_materials();
	// The send above is immediate, but the uniform enters the text only when the flush generates a
	// shader for the new key. The stored parameter and the declared uniform have to share one name
	// or the texture would not be found.
	EXPECT_NE(code_of_particles(m).find("uniform sampler2D linear_velocity_texture;\n"), std::string::npos);
	EXPECT_EQ(vs->material_get_param(m->get_rid(), "linear_velocity_texture"), Variant(t));
	// The same texture again: sent and queued, and the refresh finds the key unchanged.
	take();
	m->set_param_texture(PM::PARAM_INITIAL_LINEAR_VELOCITY, t);
	EXPECT_EQ(take("material_set_param").size(), 1u);
	EXPECT_TRUE(m->is_queued());
	PM::flush_dirty_materials();
	EXPECT_TRUE(take("shader_set_code").empty());
	// Set and cleared before a flush: nothing to do.
	m->set_param_texture(PM::PARAM_INITIAL_LINEAR_VELOCITY, Ref<Texture>());
	PM::flush_dirty_materials();
	// The earlier flushes applied the texture, so clearing it is a real change: the key goes from
	// 1 (bit 0, the first parameter's texture) back to the 0 taken at the start.
	EXPECT_EQ(m->get_applied_key(), key);
	// Point and normal textures are sent without queueing, since setting them does not change the
	// key. The colour texture counts for some emission shapes, so its setter queues even here,
	// where the shape is a single point and the key stays the same.
	m->set_emission_point_texture(image());
	m->set_emission_normal_texture(image());
	EXPECT_FALSE(m->is_queued());
	m->set_emission_color_texture(image());
	EXPECT_TRUE(m->is_queued());
}

// ---- Keys and the cache ----

TEST_F(ParticlesMaterialTest, KeyBits) {
	Ref<ParticlesMaterial> m = make_particles();
	EXPECT_EQ(m->compute_shader_key(), 0u);
	struct Case {
		std::function<void(PM *)> change;
		PKey key;
	};
	// The key packs the settings that select a text. Parameter textures take the bit of their
	// index, up to 11; the colour ramp takes 16, the flags start at 17, the emission shape at 21,
	// the trail modifiers take 24 and 25, and the colour texture 27. Disabling z is flag 2, so it
	// lands on 17 + 2 = 19; the ring is shape 5, which gives 5 << 21 = 10485760.
	const Case cases[] = {
		{ [](PM *p) { p->set_param_texture(PM::PARAM_INITIAL_LINEAR_VELOCITY, image()); }, 1u },
		{ [](PM *p) { p->set_param_texture(PM::PARAM_ANIM_OFFSET, image()); }, 1u << 11 },
		{ [](PM *p) { p->set_color_ramp(image()); }, 1u << 16 },
		{ [](PM *p) { p->set_flag(PM::FLAG_ALIGN_Y_TO_VELOCITY, true); }, 1u << 17 },
		{ [](PM *p) { p->set_flag(PM::FLAG_DISABLE_Z, true); }, 1u << 19 },
		{ [](PM *p) { p->set_emission_shape(PM::EMISSION_SHAPE_RING); }, 5u << 21 },
		{ [](PM *p) { p->set_trail_size_modifier(curve()); }, 1u << 24 },
		{ [](PM *p) { p->set_trail_color_modifier(gradient()); }, 1u << 25 },
		// A colour texture counts only for the point shapes and the ring.
		{ [](PM *p) { p->set_emission_color_texture(image()); }, 0u },
		{ [](PM *p) { p->set_emission_color_texture(image()); p->set_emission_shape(PM::EMISSION_SHAPE_POINTS); }, (3u << 21) | (1u << 27) },
		{ [](PM *p) { p->set_emission_color_texture(image()); p->set_emission_shape(PM::EMISSION_SHAPE_RING); }, (5u << 21) | (1u << 27) },
	};
	for (const Case &c : cases) {
		// Each row needs a new material, because settings left from an earlier row would add their
		// bits. No flush is needed: compute_shader_key reads the current settings.
		Ref<ParticlesMaterial> fresh = make_particles();
		c.change(fresh.ptr());
		EXPECT_EQ(fresh->compute_shader_key(), c.key);
	}
	// Keys are unsigned: the top field orders above everything else.
	EXPECT_GT(PKey(1u << 27), PKey(PM::INVALID_KEY));
}

TEST_F(ParticlesMaterialTest, DefaultMaterialsShareOneShaderUntilBothAreGone) {
	Ref<ParticlesMaterial> a = make_particles("a");
	Ref<ParticlesMaterial> b = make_particles("b");
	PM::flush_dirty_materials();
	// Both materials have key 0, so they are two users of one entry. The text is sent once, for
	// the first of them to be flushed, and the other only takes the shader over.
	EXPECT_EQ(PM::get_cache_size(), 1);
	EXPECT_EQ(PM::get_cached_users(0), 2);
	EXPECT_EQ(take("shader_set_code").size(), 1u);
	EXPECT_EQ(vs->material_get_shader(a->get_rid()), vs->material_get_shader(b->get_rid()));
	// Losing a user lowers the count and nothing more; the shader is freed together with the last
	// one.
	a.unref();
	EXPECT_EQ(PM::get_cached_users(0), 1);
	b.unref();
	EXPECT_EQ(PM::get_cache_size(), 0);
	EXPECT_EQ(take("free shader").size(), 1u);
}

TEST_F(ParticlesMaterialTest, UnregistrationFreesTheCachedShaders) {
	Ref<ParticlesMaterial> m = make_particles();
	Ref<ParticlesMaterial> queued = make_particles("queued");
	PM::flush_dirty_materials();
	// Leaves this material with a pending change, so that the unregistration below has both a
	// cached shader and a queue entry to clear.
	queued->set_emission_shape(PM::EMISSION_SHAPE_BOX);
	take();
	PM::finish_shader_names();
	EXPECT_EQ(PM::get_cache_size(), 0);
	// One shader, not two: both materials were flushed with key 0 and the box shape was never
	// applied.
	EXPECT_EQ(take("free shader").size(), 1u);
	EXPECT_FALSE(queued->is_queued());
	// Without the tables nothing is sent or queued, and nothing breaks.
	m->set_spread(3);
	m->set_flag(PM::FLAG_ROTATE_Y, true);
	PM::flush_dirty_materials();
	EXPECT_TRUE(take("material_set_param").empty());
	// The tables come back before the materials go, so their destructors run against an empty
	// cache. The shader they shared is already freed and must not be freed a second time.
	PM::init_shader_names();
	m.unref();
	queued.unref();
	EXPECT_TRUE(take("free shader").empty());
}

TEST_F(ParticlesMaterialTest, BurstOfSettersRegeneratesOnceAndOldShaderGoesFirst) {
	Ref<ParticlesMaterial> m = make_particles();
	PM::flush_dirty_materials();
	take();
	m->set_emission_shape(PM::EMISSION_SHAPE_SPHERE);
	m->set_param_texture(PM::PARAM_DAMPING, curve());
	m->set_flag(PM::FLAG_ALIGN_Y_TO_VELOCITY, true);
	m->set_color_ramp(gradient());
	PM::flush_dirty_materials();
	const std::vector<std::string> events = take("");
	std::vector<std::string> shader_events;
	for (const std::string &e : events) {
		// Parameter sends are dropped and only the first word of each event is kept, because the
		// order of the three steps is what counts here, not the names of the shaders.
		if (e.rfind("free", 0) == 0 || e.rfind("shader_set_code", 0) == 0 || e.rfind("material_set_shader", 0) == 0) {
			shader_events.push_back(e.substr(0, e.find(' ')));
		}
	}
	// The material was the only user of its old key, so that shader is freed before the new one
	// gets its text. Four changes lead to a single shader_set_code, since text is generated by the
	// flush and not by the setters.
	EXPECT_EQ(shader_events, (std::vector<std::string>{ "free", "shader_set_code", "material_set_shader" }));
	const std::string code = code_of_particles(m);
	EXPECT_NE(code.find("uniform sampler2D damping_texture;\n"), std::string::npos);
	EXPECT_NE(code.find("\t\tfloat tex_damping = textureLod(damping_texture, vec2(tv, 0.0), 0.0).r;\n"), std::string::npos);
	// Without a texture the same variable is declared as 0.0. Finding this line too would mean the
	// text declares it twice.
	EXPECT_EQ(code.find("\t\tfloat tex_damping = 0.0;\n"), std::string::npos);
	EXPECT_EQ(PM::get_cache_size(), 1);
}

TEST_F(ParticlesMaterialTest, QueuedLastIsRefreshedFirstAndDestroyedPendingIsDropped) {
	Ref<ParticlesMaterial> a = make_particles("a");
	Ref<ParticlesMaterial> b = make_particles("b");
	Ref<ParticlesMaterial> c = make_particles("c");
	// b is queued since its construction, so this change must not move it. c leaves the queue when
	// it is destroyed; of the two that remain, b was queued later and is refreshed first.
	b->set_emission_shape(PM::EMISSION_SHAPE_BOX);
	c.unref();
	take();
	PM::flush_dirty_materials();
	const std::vector<std::string> set = take("material_set_shader");
	ASSERT_EQ(set.size(), 2u);
	EXPECT_EQ(set[0].rfind("material_set_shader b", 0), 0u);
	EXPECT_EQ(set[1].rfind("material_set_shader a", 0), 0u);
}

// Many materials with mixed settings, some destroyed or changed again while queued, some
// made where destroyed ones were: the flush still meets them newest first, and what each
// ends up with is what its own settings and a plain count of the keys say.
TEST_F(ParticlesMaterialTest, LargeFlushMatchesAPlainRecount) {
	// A fixed seed makes each run draw the same sequence, so a failure can be repeated.
	uint32_t seed = 12345;
	// A linear congruential generator that relies on unsigned wraparound. The result is taken from
	// the upper 16 bits, because the low bits of such a generator repeat after short periods.
	auto next = [&seed](uint32_t p_range) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % p_range;
	};
	// Draws a new shape and new flags, and now and then adds a texture. It never clears one, so a
	// material that lives through both rounds can gather textures and keep them in its key.
	auto vary = [&](PM *p_material) {
		p_material->set_emission_shape(PM::EmissionShape(next(PM::EMISSION_SHAPE_MAX)));
		for (int f = 0; f < PM::FLAG_MAX; f++) {
			p_material->set_flag(PM::Flags(f), next(2) == 0);
		}
		// Mostly few structural changes, so that keys repeat and shaders are shared.
		if (next(3) == 0) {
			p_material->set_param_texture(PM::Parameter(next(PM::PARAM_MAX)), curve());
		}
		if (next(4) == 0) {
			p_material->set_color_ramp(gradient());
		}
		if (next(5) == 0) {
			p_material->set_emission_color_texture(image());
		}
		if (next(6) == 0) {
			p_material->set_trail_size_modifier(curve());
		}
		if (next(6) == 0) {
			p_material->set_trail_color_modifier(gradient());
		}
	};
	const int count = 600;
	std::vector<Ref<ParticlesMaterial>> materials(count);
	std::vector<std::string> queued_order; // newest first
	for (int round = 0; round < 2; round++) {
		queued_order.clear();
		for (int i = 0; i < count; i++) {
			const std::string name = "m" + std::to_string(i);
			// An empty slot is filled without drawing a number, an occupied one is replaced about
			// one time in seven. The new material is made before the assignment drops the old one,
			// so both exist for a moment.
			if (materials[size_t(i)].is_null() || next(7) == 0) {
				materials[size_t(i)] = make_particles(name.c_str());
			}
			vary(materials[size_t(i)].ptr());
			// Inserting at the front keeps the list newest first, the order in which the flush is
			// expected to work.
			queued_order.insert(queued_order.begin(), name);
			if (next(9) == 0) {
				// Gone while queued; its place may be taken by the next one made.
				materials[size_t(i)].unref();
				// The name went to the front just above, so the front is the entry to take off
				// again.
				queued_order.erase(queued_order.begin());
			} else if (next(11) == 0 && i > 0 && materials[size_t(i - 1)].is_valid()) {
				// Changed again while queued: it keeps its place.
				vary(materials[size_t(i - 1)].ptr());
			}
		}
		take();
		PM::flush_dirty_materials();
		std::vector<std::string> set_order;
		for (const std::string &e : take("material_set_shader")) {
			// Cuts out the material's name. The prefix with its space is 20 characters long, so in
			// "material_set_shader m17 ..." the next space is at 23 and the name is the 23 - 20 =
			// 3 characters from position 20.
			set_order.push_back(e.substr(std::string("material_set_shader ").size(), e.find(' ', 20) - 20));
		}
		// Materials whose key did not change are not sent anything: compare the order only.
		std::vector<std::string> expected;
		// Keeps the names that were sent a shader, in queue order. A material refreshed out of
		// turn then shows up as a difference between the two lists.
		for (const std::string &name : queued_order) {
			if (std::find(set_order.begin(), set_order.end(), name) != set_order.end()) {
				expected.push_back(name);
			}
		}
		EXPECT_EQ(set_order, expected) << "round " << round;
		// Makes sure the comparison above had enough to work on: with few or no events it would
		// pass without showing anything.
		ASSERT_GT(set_order.size(), size_t(count / 2));

		// Counts users per key from the materials alone, without asking the cache, and keeps the
		// first text met for each key.
		std::map<PKey, int> users;
		std::map<PKey, std::string> texts;
		for (const Ref<ParticlesMaterial> &m : materials) {
			if (m.is_null()) {
				continue;
			}
			ASSERT_FALSE(m->is_queued());
			const PKey key = m->compute_shader_key();
			ASSERT_EQ(m->get_applied_key(), key);
			users[key]++;
			const std::string code = code_of_particles(m);
			// The text on the server has to equal one generated now from the current settings. A
			// stale shader would fail here even if its key looked right.
			ASSERT_EQ(code, text(m->generate_shader_code()));
			// emplace leaves an existing entry alone, so the check below compares with the text of
			// the first material that had this key. Equal keys must mean equal texts, or sharing a
			// shader would be wrong.
			auto found = texts.emplace(key, code);
			ASSERT_EQ(found.first->second, code);
		}
		EXPECT_EQ(PM::get_cache_size(), int(users.size()));
		for (const auto &u : users) {
			EXPECT_EQ(PM::get_cached_users(u.first), u.second) << std::hex << u.first;
		}
		// Guards against a run whose draws fall on a few keys only, which would hardly test the
		// sharing.
		EXPECT_GT(users.size(), 20u);
	}
	materials.clear();
	EXPECT_EQ(PM::get_cache_size(), 0);
}

// Materials queued and gone before any flush, thousands of them, each taking the flush
// record the one before gave back: the ones still queued are refreshed all the same.
TEST_F(ParticlesMaterialTest, FlushAfterManyQueuedAndDestroyed) {
	// Queued before all the short-lived ones and never touched again, so it sits at the far end of
	// the list when the flush comes.
	Ref<ParticlesMaterial> first = make_particles("first");
	for (int i = 0; i < 17000; i++) {
		Ref<ParticlesMaterial> gone;
		gone.create_new();
		// Empties the log every 1000 materials, as each construction adds dozens of lines to it.
		if (i % 1000 == 0) {
			take();
		}
	}
	Ref<ParticlesMaterial> last = make_particles("last");
	last->set_emission_shape(PM::EMISSION_SHAPE_BOX);
	take();
	PM::flush_dirty_materials();
	const std::vector<std::string> set = take("material_set_shader");
	// Only the two living materials are sent a shader, the newer one first. The 17000 that came
	// and went between them must neither appear nor cut the list before it reaches the first.
	ASSERT_EQ(set.size(), 2u);
	EXPECT_EQ(set[0].rfind("material_set_shader last", 0), 0u);
	EXPECT_EQ(set[1].rfind("material_set_shader first", 0), 0u);
	EXPECT_EQ(PM::get_cached_users(0), 1);
	EXPECT_EQ(PM::get_cached_users(PKey(PM::EMISSION_SHAPE_BOX) << 21), 1);
}

// Thousands of materials, more than one block of flush records holds, half of them gone
// and others made in their place and past them: every material keeps its own queue
// place, settings and applied key, and when the last one goes nothing is left behind.
TEST_F(ParticlesMaterialTest, ManyMaterialsKeepTheirOwnFlushState) {
	std::vector<Ref<ParticlesMaterial>> materials;
	// Spreads the materials over six shapes in 3D and 2D, a pattern that repeats every 12 indices.
	// Index 20, for example, gives shape 20 % 6 = 2, and 20 / 6 = 3 is odd, so z is disabled.
	auto make = [&](int p_index) {
		Ref<ParticlesMaterial> m;
		m.create_new();
		m->set_emission_shape(PM::EmissionShape(p_index % PM::EMISSION_SHAPE_MAX));
		m->set_flag(PM::FLAG_DISABLE_Z, (p_index / PM::EMISSION_SHAPE_MAX) % 2 == 1);
		return m;
	};
	for (int i = 0; i < 2500; i++) {
		materials.push_back(make(i));
	}
	PM::flush_dirty_materials();
	// An even index always means an even shape number, so this removes every material of shapes 0,
	// 2 and 4, and their shaders lose their last users.
	for (size_t i = 0; i < materials.size(); i += 2) {
		materials[i].unref();
	}
	// Queued and then gone: its place on the list goes with it.
	for (size_t i = 1; i < materials.size(); i += 6) {
		materials[i]->set_flag(PM::FLAG_ALIGN_Y_TO_VELOCITY, true);
	}
	for (size_t i = 3; i < materials.size(); i += 12) {
		// Index % 12 is 3 for each of these, which is shape 3 in 3D. No other material has that
		// key at this point, so its shader goes as well until the batch below needs it again.
		materials[i].unref();
	}
	for (int i = 0; i < 1800; i++) {
		// The 1800 indices from 7 to 1806 cover each of the 12 combinations 150 times, which
		// brings back the keys that had lost all their users.
		materials.push_back(make(i + 7));
	}
	int queued = 0;
	for (const Ref<ParticlesMaterial> &m : materials) {
		queued += m.is_valid() && m->is_queued();
	}
	// The 1800 new materials are queued and so are the 417 spheres with the changed flag, 2217
	// together. The rest were flushed and have not changed since.
	EXPECT_GT(queued, 1800);
	PM::flush_dirty_materials();
	std::map<PKey, int> users;
	for (const Ref<ParticlesMaterial> &m : materials) {
		if (m.is_null()) {
			continue;
		}
		ASSERT_FALSE(m->is_queued());
		ASSERT_EQ(m->get_applied_key(), m->compute_shader_key());
		users[m->compute_shader_key()]++;
	}
	EXPECT_EQ(PM::get_cache_size(), int(users.size()));
	for (const auto &u : users) {
		EXPECT_EQ(PM::get_cached_users(u.first), u.second) << std::hex << u.first;
	}
	// Six shapes in 3D and 2D, and the sphere materials that turned the align flag on.
	EXPECT_EQ(users.size(), 14u);
	materials.clear();
	EXPECT_EQ(PM::get_cache_size(), 0);
}

TEST_F(ParticlesMaterialTest, RotateYChangesTheKeyButNotThe2DText) {
	Ref<ParticlesMaterial> a = make_particles("a");
	Ref<ParticlesMaterial> b = make_particles("b");
	a->set_flag(PM::FLAG_DISABLE_Z, true);
	b->set_flag(PM::FLAG_DISABLE_Z, true);
	b->set_flag(PM::FLAG_ROTATE_Y, true);
	PM::flush_dirty_materials();
	// The flag has a bit in the key, but in 2D it makes no difference to the text. The cache goes
	// by key alone, so two shaders with equal text are kept.
	EXPECT_NE(a->get_applied_key(), b->get_applied_key());
	EXPECT_EQ(PM::get_cache_size(), 2);
	EXPECT_EQ(code_of_particles(a), code_of_particles(b));
	// A ring with a colour texture has its own entry, with the same text.
	Ref<ParticlesMaterial> r1 = make_particles("r1");
	Ref<ParticlesMaterial> r2 = make_particles("r2");
	r1->set_emission_shape(PM::EMISSION_SHAPE_RING);
	r2->set_emission_shape(PM::EMISSION_SHAPE_RING);
	r2->set_emission_color_texture(image());
	PM::flush_dirty_materials();
	EXPECT_NE(r1->get_applied_key(), r2->get_applied_key());
	EXPECT_EQ(code_of_particles(r1), code_of_particles(r2));
}

// ---- Texts ----

struct TextCase {
	const char *fixture;
	std::function<void(PM *, const std::function<Ref<Texture>()> &)> setup;
};

TEST_F(ParticlesMaterialTest, GeneratedTextsMatchTheirFixtures) {
	// The textures from t() are plain images, not curves. That is enough, because the generated
	// text depends on whether a texture is set and not on its kind.
	auto all_curves = [](PM *p, const std::function<Ref<Texture>()> &t) {
		for (int i = 0; i < PM::PARAM_MAX; i++) {
			p->set_param_texture(PM::Parameter(i), t());
		}
	};
	const TextCase cases[] = {
		{ "default.shader", [](PM *, const std::function<Ref<Texture>()> &) {} },
		{ "sphere.shader", [](PM *p, const std::function<Ref<Texture>()> &) { p->set_emission_shape(PM::EMISSION_SHAPE_SPHERE); } },
		{ "box.shader", [](PM *p, const std::function<Ref<Texture>()> &) { p->set_emission_shape(PM::EMISSION_SHAPE_BOX); } },
		{ "points_colors.shader", [](PM *p, const std::function<Ref<Texture>()> &t) {
			 p->set_emission_shape(PM::EMISSION_SHAPE_POINTS);
			 p->set_emission_color_texture(t());
		 } },
		{ "directed_points.shader", [](PM *p, const std::function<Ref<Texture>()> &) { p->set_emission_shape(PM::EMISSION_SHAPE_DIRECTED_POINTS); } },
		{ "directed_points_2d.shader", [](PM *p, const std::function<Ref<Texture>()> &) {
			 p->set_emission_shape(PM::EMISSION_SHAPE_DIRECTED_POINTS);
			 p->set_flag(PM::FLAG_DISABLE_Z, true);
		 } },
		{ "ring.shader", [](PM *p, const std::function<Ref<Texture>()> &) { p->set_emission_shape(PM::EMISSION_SHAPE_RING); } },
		{ "2d.shader", [](PM *p, const std::function<Ref<Texture>()> &) { p->set_flag(PM::FLAG_DISABLE_Z, true); } },
		{ "2d_align_y.shader", [](PM *p, const std::function<Ref<Texture>()> &) {
			 p->set_flag(PM::FLAG_DISABLE_Z, true);
			 p->set_flag(PM::FLAG_ALIGN_Y_TO_VELOCITY, true);
		 } },
		{ "align_y_rotate_y.shader", [](PM *p, const std::function<Ref<Texture>()> &) {
			 p->set_flag(PM::FLAG_ALIGN_Y_TO_VELOCITY, true);
			 p->set_flag(PM::FLAG_ROTATE_Y, true);
		 } },
		{ "ramp_trails.shader", [](PM *p, const std::function<Ref<Texture>()> &t) {
			 p->set_color_ramp(t());
			 Ref<CurveTexture> c;
			 c.create_new();
			 p->set_trail_size_modifier(c);
			 Ref<GradientTexture> g;
			 g.create_new();
			 p->set_trail_color_modifier(g);
		 } },
		{ "all_curves.shader", all_curves },
		{ "all_curves_2d.shader", [all_curves](PM *p, const std::function<Ref<Texture>()> &t) {
			 all_curves(p, t);
			 p->set_flag(PM::FLAG_DISABLE_Z, true);
		 } },
	};
	// The fixtures are written by particles_material_fixtures/make_fixtures.py, apart from
	// the generator under test.
	for (const TextCase &c : cases) {
		Ref<ParticlesMaterial> m = make_particles();
		c.setup(m.ptr(), []() { return Ref<Texture>(image()); });
		PM::flush_dirty_materials();
		const std::string code = code_of_particles(m);
		// Binary mode keeps the line endings as stored, so the comparison is exact to the byte.
		std::ifstream in(particles_fixture_path(c.fixture), std::ios::binary);
		const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		// A fixture that cannot be opened reads as an empty string. Stopping here reports the file
		// by name instead of printing a whole shader as the difference.
		ASSERT_FALSE(expected.empty()) << c.fixture;
		EXPECT_EQ(code, expected) << c.fixture;
	}
}

// ---- Script interface ----

TEST_F(ParticlesMaterialTest, PropertyListOrderAndUsage) {
	Ref<ParticlesMaterial> m = make_particles();
	List<PropertyInfo> list;
	m->get_property_list(&list);
	// The base classes' entries come first.
	ASSERT_GT(list.size(), 0);
	EXPECT_NE(text(list.front()->get().name), "ParticlesMaterial");
	std::vector<std::string> names;
	std::vector<std::string> hidden;
	bool in_class = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		// A category entry starts the properties of one class, so this switches the collection on
		// at ParticlesMaterial and off at any other class. The script entry below ends it too, as
		// it does not belong to the material.
		if (p.usage & PROPERTY_USAGE_CATEGORY) {
			in_class = text(p.name) == "ParticlesMaterial";
			continue;
		}
		if (text(p.name) == "script") {
			in_class = false;
		}
		if (!in_class || (p.usage & PROPERTY_USAGE_GROUP)) {
			continue;
		}
		names.push_back(text(p.name));
		if (p.usage == 0) {
			hidden.push_back(text(p.name));
		} else {
			EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_DEFAULT)) << text(p.name);
		}
	}
	ASSERT_FALSE(names.empty());
	EXPECT_EQ(names.front(), "lifetime_randomness");
	EXPECT_EQ(names.back(), "anim_offset_curve");
	EXPECT_EQ(names.size(), 59u);
	EXPECT_EQ(std::count(names.begin(), names.end(), "initial_velocity_curve"), 0);
	// These are hidden with default settings: the fields of other emission shapes, because the
	// shape is a single point, and the orbit velocity, because z is not disabled. The ring axis is
	// not among them and stays visible for every shape.
	EXPECT_EQ(hidden, (std::vector<std::string>{ "emission_sphere_radius", "emission_box_extents",
			"emission_point_texture", "emission_normal_texture", "emission_color_texture", "emission_point_count",
			"emission_ring_radius", "emission_ring_inner_radius", "emission_ring_height", "orbit_velocity",
			"orbit_velocity_random", "orbit_velocity_curve" }));
}

TEST_F(ParticlesMaterialTest, ValidatePropertyFollowsTheSettings) {
	Ref<ParticlesMaterial> m = make_particles();
	// Builds a new entry with default usage for each query, so a 0 can only come from
	// validate_property and not from an earlier call.
	auto usage = [&](const char *p_name) {
		PropertyInfo p(Variant::NIL, p_name);
		p.usage = PROPERTY_USAGE_DEFAULT;
		m->validate_property(p);
		return p.usage;
	};
	m->set_emission_shape(PM::EMISSION_SHAPE_RING);
	EXPECT_NE(usage("emission_ring_radius"), 0u);
	EXPECT_NE(usage("emission_ring_height"), 0u);
	EXPECT_NE(usage("emission_ring_inner_radius"), 0u);
	EXPECT_NE(usage("emission_ring_axis"), 0u);
	EXPECT_EQ(usage("emission_point_count"), 0u);
	m->set_emission_shape(PM::EMISSION_SHAPE_DIRECTED_POINTS);
	EXPECT_NE(usage("emission_normal_texture"), 0u);
	EXPECT_NE(usage("emission_point_count"), 0u);
	m->set_emission_shape(PM::EMISSION_SHAPE_POINTS);
	EXPECT_EQ(usage("emission_normal_texture"), 0u);
	EXPECT_NE(usage("emission_color_texture"), 0u);
	// The orbit velocity is shown only while z is disabled, and the plain colour only while no
	// colour ramp is set. Clearing the ramp has to bring the colour back.
	EXPECT_EQ(usage("orbit_velocity_curve"), 0u);
	m->set_flag(PM::FLAG_DISABLE_Z, true);
	EXPECT_NE(usage("orbit_velocity_curve"), 0u);
	EXPECT_NE(usage("color"), 0u);
	m->set_color_ramp(gradient());
	EXPECT_EQ(usage("color"), 0u);
	m->set_color_ramp(Ref<Texture>());
	EXPECT_NE(usage("color"), 0u);
}

TEST_F(ParticlesMaterialTest, RegistrationMethodsPropertiesAndConstants) {
	Ref<ParticlesMaterial> m = make_particles();
	bool valid = false;
	ClassDB::set_property(m.ptr(), "flag_disable_z", true, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(m->get_flag(PM::FLAG_DISABLE_Z));
	Ref<CurveTexture> t = curve();
	m->set_param_texture(PM::PARAM_SCALE, t);
	Variant v;
	ASSERT_TRUE(ClassDB::get_property(m.ptr(), "scale_curve", v));
	EXPECT_EQ(v, Variant(t));
	ClassDB::set_property(m.ptr(), "tangential_accel", 7.0, &valid);
	EXPECT_EQ(m->get_param(PM::PARAM_TANGENTIAL_ACCEL), 7.0f);
	EXPECT_EQ(ClassDB::get_integer_constant("ParticlesMaterial", "EMISSION_SHAPE_MAX"), 6);
	EXPECT_EQ(ClassDB::get_integer_constant("ParticlesMaterial", "PARAM_MAX"), 12);
	List<String> constants;
	ClassDB::get_integer_constant_list("ParticlesMaterial", &constants, true);
	// The total is 12 parameters, 3 flags and 6 shapes plus a MAX value for each of the three
	// groups: 13 + 4 + 7 = 24.
	EXPECT_EQ(constants.size(), 24);
	List<StringName> in_enum;
	ClassDB::get_enum_constants("ParticlesMaterial", "Parameter", &in_enum);
	// The constants are registered by name only, so asking for the Parameter enum finds none.
	EXPECT_EQ(in_enum.size(), 0);
	EXPECT_TRUE(ClassDB::has_method("ParticlesMaterial", "set_lifetime_randomness"));
	EXPECT_TRUE(ClassDB::has_method("ParticlesMaterial", "get_trail_color_modifier"));
	EXPECT_TRUE(ClassDB::can_instance("ParticlesMaterial"));
}

// ---- Threads ----

// Materials set up on loading threads while the main thread flushes: the flush generates
// each dirty material's text from its flags, emission shape and textures, which the
// setters wrote outside the material mutex.
TEST_F(ParticlesMaterialTest, MaterialsSetUpOnWorkersWhileTheMainThreadFlushes) {
	use_headless_server();
	std::atomic<int> running(4);
	std::vector<std::thread> workers;
	for (int w = 0; w < 4; w++) {
		// The offset w gives the four workers different flags and shapes at the same step. Each
		// material goes at the end of its iteration, so it may be destroyed while still queued or
		// while a flush is under way.
		workers.emplace_back([w, &running]() {
			for (int i = 0; i < 300; i++) {
				Ref<ParticlesMaterial> m;
				m.create_new();
				m->set_flag(PM::Flags((i + w) % PM::FLAG_MAX), true);
				m->set_emission_shape(PM::EmissionShape((i + w) % PM::EMISSION_SHAPE_MAX));
				m->set_color_ramp(i % 2 ? gradient() : Ref<GradientTexture>());
				m->set_param_texture(PM::Parameter(i % PM::PARAM_MAX), curve());
			}
			// Counts down only after the worker's last material has gone out of scope.
			running--;
		});
	}
	// Flushes without pause for as long as any worker is running, to meet materials at every stage
	// of their setup. The loop checks nothing itself; the test passes by finishing, and TearDown
	// then expects an empty cache.
	while (running.load()) {
		PM::flush_dirty_materials();
	}
	for (std::thread &t : workers) {
		t.join();
	}
}

} // namespace
