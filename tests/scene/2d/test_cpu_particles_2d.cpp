// CPU particles in 2D: the settings and their checks, the random sources, the spawn
// schedule, fixed-rate stepping, the idle stop and the instance buffer.

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "scene/2d/cpu_particles_2d.h"
#include "scene/resources/cpu_particles_common.h"
#include "tests/core/python_runner.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

namespace {

class CPUParticles2DTest : public CanvasItemFixture {
protected:
	CPUParticles2D *particles = nullptr;

	void SetUp() override {
		CanvasItemFixture::SetUp();
		particles = make_node<CPUParticles2D>("Particles");
		root->add_child(particles);
	}
	void TearDown() override {
		free_object(particles);
		CanvasItemFixture::TearDown();
	}
	int active_count() const {
		int count = 0;
		for (int i = 0; i < particles->get_particles().size(); i++) {
			count += particles->get_particles()[i].active ? 1 : 0;
		}
		return count;
	}
};

} // namespace

TEST_F(CPUParticles2DTest, DefaultsAndCheckedSetters) {
	EXPECT_TRUE(particles->is_emitting());
	EXPECT_EQ(particles->get_amount(), 8);
	EXPECT_EQ(particles->get_lifetime(), 1.0f);
	EXPECT_EQ(particles->get_spread(), 45.0f);
	EXPECT_EQ(particles->get_gravity(), Vector2(0, 98));
	EXPECT_EQ(particles->get_param(CPUParticles2D::PARAM_SCALE), 1.0f);
	EXPECT_EQ(particles->get_instance_buffer().size(), 8 * 13);
	{
		ReportCapture capture;
		particles->set_amount(0);
		particles->set_amount(1 << 25); // Past the cap: refused instead of a giant buffer.
		particles->set_lifetime(0);
		particles->set_lifetime(-1);
		particles->set_lifetime(NAN);
		particles->set_lifetime(INFINITY);
		particles->set_param(12, 1);
		EXPECT_EQ(particles->get_param(-1), 0.0f);
		particles->set_emission_shape(5);
		EXPECT_EQ(capture.count(), 9u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_amount < 1\" is true.");
		EXPECT_EQ(capture.reports[2].condition, "Condition \"p_lifetime <= 0\" is true.");
	}
	EXPECT_EQ(particles->get_amount(), 8);
	EXPECT_EQ(particles->get_lifetime(), 1.0f);
	particles->set_amount(3);
	EXPECT_EQ(particles->get_amount(), 3);
	EXPECT_EQ(particles->get_instance_buffer().size(), 39);
}

TEST_F(CPUParticles2DTest, OnlyAFreshCurveOfARangedParameterIsPrepared) {
	Ref<Curve> angle;
	angle.create_new();
	particles->set_param_curve(CPUParticles2D::PARAM_ANGLE, angle);
	EXPECT_EQ(angle->get_point_count(), 2);
	EXPECT_EQ(angle->get_min_value(), -360.0f);
	EXPECT_EQ(angle->get_max_value(), 360.0f);
	Ref<Curve> scale;
	scale.create_new();
	particles->set_param_curve(CPUParticles2D::PARAM_SCALE, scale);
	EXPECT_EQ(scale->get_point_count(), 0);
	EXPECT_EQ(scale->get_max_value(), 1.0f);
}

TEST_F(CPUParticles2DTest, RandomSourcesAndColourPacking) {
	uint32_t state = 0;
	CPUParticles2D::rand_from_seed(state);
	EXPECT_EQ(state, 719435623u);
	state = 1;
	CPUParticles2D::rand_from_seed(state);
	EXPECT_EQ(state, 16807u);
	state = 2147483646;
	CPUParticles2D::rand_from_seed(state); // Schrage's form never overflows.
	EXPECT_EQ(state, 2147483647u - 16807u);
	uint32_t x = 1;
	x = ((x >> 16) ^ x) * 73244475u;
	x = ((x >> 16) ^ x) * 73244475u;
	EXPECT_EQ(CPUParticles2D::phase_hash(1), (x >> 16) ^ x);

	const float packed = CPUParticles2D::pack_color(Color(1, 0.5f, -1, 2));
	uint8_t bytes[4];
	memcpy(bytes, &packed, 4);
	EXPECT_EQ(bytes[0], 255);
	EXPECT_EQ(bytes[1], 127);
	EXPECT_EQ(bytes[2], 0);
	EXPECT_EQ(bytes[3], 255);
}

TEST_F(CPUParticles2DTest, EvenSpawnScheduleAndTheHueMatrix) {
	particles->set_amount(4);
	particles->set_gravity(Vector2());
	particles->set_color(Color(0.5f, 0.5f, 1.0f, 1.0f));
	particles->advance(0.3f); // Cycle [0, 0.3): particles 0 and 1 (spawn times 0, 0.25).
	EXPECT_EQ(active_count(), 2);
	particles->advance(0.3f); // [0.3, 0.6): particle 2.
	EXPECT_EQ(active_count(), 3);
	const CPUParticles2D::Particle &p = particles->get_particles()[0];
	// A hue variation of zero still mixes a little blue into red and green.
	EXPECT_NEAR(p.color.r, 0.5f - 0.001f, 1e-6);
	EXPECT_NEAR(p.color.g, 0.5f - 0.001f, 1e-6);
	EXPECT_NEAR(p.color.b, 1.0f, 1e-6);
}

TEST_F(CPUParticles2DTest, FixedRateSteppingClampsAndCarries) {
	particles->set_fixed_fps(30);
	particles->set_explosiveness_ratio(1); // Everything spawns at cycle time 0.
	particles->advance(0.5f); // Clamped to 0.1: three steps of 1/30 at most.
	EXPECT_EQ(active_count(), 8);
	// Each spawn step ages a particle by nothing; later steps add 1/30 each.
	const float age = particles->get_particles()[0].age;
	EXPECT_GT(age, 0.0f);
	EXPECT_LT(age, 0.1f);
}

// A pre-process time or a rate from a script that one frame cannot wear down in single
// precision ends after the steps that still count, instead of running for ever; ordinary
// values keep their step counts.
TEST_F(CPUParticles2DTest, StepsThatCannotWearTheTimeDownEnd) {
	struct Case {
		float pre_process;
		int fps;
		int most_steps;
		int least_steps;
	};
	const Case cases[] = {
		// Pre-processing, then the frame's own step.
		{ 2147483647.0f, 0, 2, 2 }, // one frame is below the time's precision
		{ INFINITY, 0, 2, 2 },
		{ 0.1f, 0, 5, 4 }, // three frames of 1/30, perhaps one past the end, and the frame
		{ 0.0f, 2147483647, 1, 1 }, // a frame shorter than the delta's precision
		{ 1e30f, 2147483647, 2, 2 },
	};
	for (const Case &k : cases) {
		float remainder = 0.0f;
		int calls = 0;
		const int steps = CPUParticlesCommon::run_frame_steps(0.016f, true, k.pre_process, k.fps, remainder,
				[&](float) { calls++; });
		EXPECT_EQ(steps, calls) << k.pre_process << " " << k.fps;
		EXPECT_LE(steps, k.most_steps) << k.pre_process << " " << k.fps;
		EXPECT_GE(steps, k.least_steps) << k.pre_process << " " << k.fps;
	}
	particles->set_pre_process_time(2147483647.0f);
	particles->set_fixed_fps(2147483647);
	particles->restart();
	particles->advance(0.016f);
	EXPECT_EQ(particles->get_particles().size(), 8);
}

TEST_F(CPUParticles2DTest, IdleStopAfterTheLastParticlesDied) {
	particles->advance(0.1f);
	particles->set_emitting(false);
	EXPECT_TRUE(particles->is_processing_internal());
	particles->advance(0.6f);
	particles->advance(0.5f);
	EXPECT_TRUE(particles->is_processing_internal()); // 1.1 is not past 1.2 x lifetime.
	particles->advance(0.2f);
	EXPECT_FALSE(particles->is_processing_internal());
	particles->restart();
	EXPECT_TRUE(particles->is_emitting());
	EXPECT_TRUE(particles->is_processing_internal());
	EXPECT_EQ(active_count(), 0);
}

TEST_F(CPUParticles2DTest, ScaleNeverReachesZeroAndAlignYDoesNotCompound) {
	particles->set_amount(1);
	particles->set_gravity(Vector2());
	particles->set_param(CPUParticles2D::PARAM_SCALE, 2);
	particles->set_particle_flag(CPUParticles2D::FLAG_ALIGN_Y_TO_VELOCITY, true);
	for (int i = 0; i < 5; i++) {
		particles->advance(0.1f);
	}
	const CPUParticles2D::Particle &p = particles->get_particles()[0];
	EXPECT_FLOAT_EQ(p.transform.elements[0].length(), 2.0f); // Not 2^5.
	particles->set_param(CPUParticles2D::PARAM_SCALE, 0);
	particles->advance(0.1f);
	EXPECT_FLOAT_EQ(particles->get_particles()[0].transform.elements[1].length(), 0.000001f);
}

TEST_F(CPUParticles2DTest, LifetimeOrderDrawsTheOldestFirst) {
	particles->set_amount(4);
	particles->set_draw_order(CPUParticles2D::DRAW_ORDER_LIFETIME);
	particles->set_param(CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY, 0);
	particles->set_gravity(Vector2());
	particles->advance(0.9f);
	PoolVector<float> buffer = particles->get_instance_buffer();
	// Custom float 1 is age / lifetime: decreasing along the records.
	for (int i = 1; i < 4; i++) {
		EXPECT_GE(buffer[(i - 1) * 13 + 10], buffer[i * 13 + 10]) << i;
	}
}

namespace {

uint32_t float_bits(float p_value) {
	uint32_t u;
	memcpy(&u, &p_value, 4);
	return u;
}

std::string hex_bytes(const float *p_data, int p_count) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(p_data);
	for (size_t i = 0; i < size_t(p_count) * 4; i++) {
		out += digits[bytes[i] >> 4];
		out += digits[bytes[i] & 15];
	}
	return out;
}

} // namespace

// numpy replays 100 steps of 64 particles from the same seed in 32-bit floats, from the
// formulas alone; every step's instance buffer and the final records must agree bit for
// bit. The schedule has randomness and explosiveness, lifetimes vary, emission is a
// rectangle and every parameter with a draw of its own is non-zero, so each draw of both
// random sources is in its place.
TEST_F(CPUParticles2DTest, HundredStepsMatchAFloat32Replay) {
	const char *const names[CPUParticles2D::PARAM_MAX] = { "initial_velocity", "angular_velocity", "orbit_velocity",
		"linear_accel", "radial_accel", "tangential_accel", "damping", "angle", "scale_amount", "hue_variation",
		"anim_speed", "anim_offset" };
	const float values[CPUParticles2D::PARAM_MAX] = { 80, 45, 0.25f, 6, 3, 2, 5, 15, 1.5f, 0.1f, 1, 0.2f };
	const float randomness[CPUParticles2D::PARAM_MAX] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.25f, 0.5f, 0.3f,
		0.5f, 0.5f };
	const uint64_t seed = 4242;
	const float delta = 0.016f;
	particles->set_amount(64);
	particles->set_lifetime(1);
	particles->set_randomness_ratio(0.3f);
	particles->set_explosiveness_ratio(0.2f);
	particles->set_lifetime_randomness(0.25f);
	particles->set_emission_shape(CPUParticles2D::EMISSION_SHAPE_RECTANGLE);
	particles->set_emission_rect_extents(Vector2(20, 10));
	particles->set_color(Color(0.9f, 0.5f, 0.3f, 0.8f));
	std::ostringstream params, random;
	for (int k = 0; k < CPUParticles2D::PARAM_MAX; k++) {
		particles->set_param(k, values[k]);
		particles->set_param_randomness(k, randomness[k]);
		params << (k ? "," : "") << "\"" << names[k] << "\":" << values[k];
		random << (k ? "," : "") << "\"" << names[k] << "\":" << randomness[k];
	}
	Math::seed(seed);
	std::string buffers;
	for (int step = 0; step < 100; step++) {
		particles->advance(delta);
		const PoolVector<float> buffer = particles->get_instance_buffer();
		buffers += std::string(step ? "," : "") + "\"" + hex_bytes(buffer.read().ptr(), buffer.size()) + "\"";
	}
	std::string records;
	for (int i = 0; i < 64; i++) {
		const CPUParticles2D::Particle &p = particles->get_particles()[i];
		const Transform2D &t = p.transform;
		const float floats[] = { t.elements[0].x, t.elements[0].y, t.elements[1].x, t.elements[1].y, t.elements[2].x,
			t.elements[2].y, p.color.r, p.color.g, p.color.b, p.color.a, p.custom[0], p.custom[1], p.custom[2],
			p.custom[3], p.rotation, p.velocity.x, p.velocity.y };
		std::string one;
		for (float f : floats) {
			one += std::to_string(float_bits(f)) + ",";
		}
		one += std::to_string(p.active);
		for (float f : { p.random_angle, p.random_scale, p.random_hue, p.random_anim_offset, p.age, p.lifetime }) {
			one += "," + std::to_string(float_bits(f));
		}
		one += "," + std::to_string(p.seed);
		records += std::string(i ? "," : "") + "[" + one + "]";
	}
	std::ostringstream input;
	input << "{\"config\":{\"seed\":" << seed << ",\"amount\":64,\"lifetime\":1,\"spread\":45,"
		  << "\"direction\":[1,0],\"gravity\":[0,98],\"randomness_ratio\":0.3,\"explosiveness\":0.2,"
		  << "\"lifetime_randomness\":0.25,\"rect_extents\":[20,10],\"color\":[0.9,0.5,0.3,0.8],"
		  << "\"params\":{" << params.str() << "},\"randomness\":{" << random.str() << "}},"
		  << "\"delta\":" << float_bits(delta) << ",\"buffers\":[" << buffers << "],\"records\":[" << records
		  << "]}";
	std::ifstream file(std::string(ZARVO_SOURCE_DIR) + "/tests/scene/2d/cpu_particles_2d_reference.py");
	std::stringstream script;
	script << file.rdbuf();
	std::string out;
	if (!run_python(script.str(), input.str(), out)) {
		GTEST_SKIP() << "python3-numpy is not installed";
	}
	EXPECT_EQ(out, "ok 100\n");
}

// The colour is four bytes in one float's storage; with full alpha that storage is a NaN
// pattern, which must reach the buffer untouched, also after a move in global coordinates
// rewrites the transform floats around it. Python's struct reads the bytes back.
TEST_F(CPUParticles2DTest, PackedColoursDecodeAsBytes) {
	particles->set_amount(4);
	particles->set_use_local_coordinates(false);
	particles->set_gravity(Vector2());
	particles->set_param(CPUParticles2D::PARAM_HUE_VARIATION, 0.05f);
	particles->set_param_randomness(CPUParticles2D::PARAM_HUE_VARIATION, 1);
	particles->set_color(Color(0.25f, 0.5f, 0.9f, 1));
	particles->advance(0.9f);
	particles->set_position(Vector2(30, -40));
	tree->flush_transform_changes();
	const PoolVector<float> buffer = particles->get_instance_buffer();
	std::string expected;
	for (int i = 0; i < 4; i++) {
		const CPUParticles2D::Particle &p = particles->get_particles()[i];
		ASSERT_TRUE(p.active) << i;
		for (float c : { p.color.r, p.color.g, p.color.b, p.color.a }) {
			const double v = double(c) * 255.0;
			expected += std::to_string(v < 0 ? 0 : (v > 255 ? 255 : int(v))) + " ";
		}
		expected += "\n";
	}
	// Alpha 255 and blue past 127 fill the exponent: the float is a NaN.
	EXPECT_TRUE(std::isnan(buffer[8]));
	const std::string script = "import struct, sys\n"
							   "data = bytes.fromhex(sys.stdin.read().strip())\n"
							   "for i in range(len(data) // 52):\n"
							   "    record = struct.unpack_from('<8f4B4f', data, i * 52)\n"
							   "    print(' '.join(str(b) for b in record[8:12]) + ' ')\n";
	std::string out;
	if (!run_python(script, hex_bytes(buffer.read().ptr(), buffer.size()), out)) {
		GTEST_SKIP() << "python3 is not installed";
	}
	EXPECT_EQ(out, expected);
	EXPECT_NE(expected.find(" 255 \n"), std::string::npos) << expected;
}

// What reaches the server: the amount allocates 2D transforms, byte colours and float
// custom data; drawing turns on all instances and uploads the 13-float buffer before each
// frame is drawn; the idle stop hides the instances and ends the uploads.
TEST_F(CPUParticles2DTest, MultimeshCallsFollowTheAmountAndTheDrawing) {
	vs->calls.clear();
	particles->set_amount(3);
	const std::vector<std::string> allocations = vs->with("multimesh_allocate");
	ASSERT_EQ(allocations.size(), 1u);
	const std::string multimesh = allocations[0].substr(19, allocations[0].find(' ', 19) - 19);
	EXPECT_EQ(allocations[0], "multimesh_allocate " + multimesh + " 3 0 1 2");

	vs->calls.clear();
	vs->bulk_arrays.clear();
	particles->advance(0.5f);
	EXPECT_EQ(vs->with("multimesh_set_visible_instances"),
			(std::vector<std::string>{ "multimesh_set_visible_instances " + multimesh + " -1" }));
	EXPECT_TRUE(vs->with("multimesh_set_as_bulk_array").empty()); // Not before the frame's draw.
	vs->draw(false, 0.0);
	ASSERT_EQ(vs->bulk_arrays.size(), 1u);
	EXPECT_EQ(vs->bulk_arrays[0].size(), 39);
	EXPECT_EQ(vs->bulk_arrays[0][3 * 13 - 4], particles->get_instance_buffer()[3 * 13 - 4]);
	queue->flush(); // The redraw draws the multimesh into the node's canvas item.
	const std::vector<std::string> draws = vs->with("canvas_item_add_multimesh");
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0], "canvas_item_add_multimesh " + CanvasItemCallLog::str(particles->get_canvas_item()) + " " +
					multimesh + " #- #-");

	// The frames come from the tree, so once the idle stop has switched processing off the
	// node sees no further frame and drawing stays off.
	particles->set_emitting(false);
	vs->calls.clear();
	int frames = 0;
	while (particles->is_processing_internal() && frames < 10) {
		tree->idle(0.5f);
		frames++;
	}
	EXPECT_EQ(frames, 3); // 1.5 s idle is the first total past 1.2 x the lifetime of 1 s.
	tree->idle(0.5f);
	EXPECT_EQ(vs->with("multimesh_set_visible_instances"),
			(std::vector<std::string>{ "multimesh_set_visible_instances " + multimesh + " 0" }));
	vs->bulk_arrays.clear();
	vs->draw(false, 0.0);
	EXPECT_TRUE(vs->bulk_arrays.empty());
}
