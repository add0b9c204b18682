// CPU particles in 3D: what a new node holds and sends, the settings and their checks,
// the random sources, frame stepping, the draw buffer with its orders and hand-over, the
// flat mode, and the conversion from a server-simulated node.

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "scene/resources/cpu_particles_common.h"
#include "tests/core/python_runner.h"
#include "tests/scene/3d/particles_test_support.h"
#include "tests/test_utils.h"

namespace {

using Calls = std::vector<std::string>;
using particles_test::ParticlesFixture;

class CPUParticlesTest : public ParticlesFixture {
protected:
	CPUParticles *cpu(Node *p_parent = nullptr) {
		CPUParticles *p = make<CPUParticles>("cpu", p_parent);
		// A new node falls at 9.8 along y. Without gravity a particle moves only by what the test
		// itself sets.
		p->set_gravity(Vector3());
		return p;
	}
	// Counts the records that have spawned and are still alive; the vector always holds one record
	// per slot, active or not.
	static int active_count(const CPUParticles *p_node) {
		int count = 0;
		for (int i = 0; i < p_node->get_particles().size(); i++) {
			count += p_node->get_particles()[i].active ? 1 : 0;
		}
		return count;
	}
	// Returns 0 for a property that is listed but hidden and all bits set for one that is not
	// listed, so that a test can tell the two apart.
	static uint32_t usage_of(Object *p_object, const char *p_name) {
		List<PropertyInfo> props;
		p_object->get_property_list(&props);
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			if (E->get().name == p_name) {
				return E->get().usage;
			}
		}
		return 0xffffffffu; // not listed at all
	}
};

TEST_F(CPUParticlesTest, ANewNodeAllocatesEightHiddenInstancesAndJoinsTheIdleGroup) {
	// Both recorders are emptied before the node is made, because the constructor's own calls are
	// what is checked.
	storage().calls.clear();
	vs->calls.clear();
	CPUParticles *p = make<CPUParticles>("cpu");
	EXPECT_EQ(storage().calls, (Calls{ "multimesh_create", "multimesh_visible 0", "multimesh_allocate 8 1 1 2" }));
	EXPECT_TRUE(vs->with("flag").empty()); // the redraw was already off
	EXPECT_TRUE(p->is_processing_internal());
	EXPECT_TRUE(p->is_transform_notification_enabled());
	EXPECT_EQ(p->get_base(), p->get_multimesh());
	EXPECT_TRUE(p->is_emitting());
	EXPECT_EQ(p->get_amount(), 8);
	EXPECT_EQ(active_count(p), 0);
	// A slot takes 17 floats: 12 for the transform, 1 for the packed colour and 4 custom values.
	// Eight slots make 136.
	EXPECT_EQ(p->get_instance_buffer().size(), 136);
	EXPECT_EQ(p->get_gravity(), Vector3(0, -9.8f, 0));
	EXPECT_EQ(p->get_emission_ring_axis(), Vector3(0, 0, 1));
	EXPECT_EQ(p->get_direction(), Vector3(1, 0, 0));
	EXPECT_EQ(p->get_spread(), 45.0f);
	for (int k = 0; k < CPUParticles::PARAM_MAX; k++) {
		const CPUParticles::Parameter param = CPUParticles::Parameter(k);
		// Scale alone starts at 1; a default of 0 would shrink each particle to nothing.
		EXPECT_EQ(p->get_param(param), k == CPUParticles::PARAM_SCALE ? 1.0f : 0.0f) << k;
		EXPECT_EQ(p->get_param_randomness(param), 0.0f) << k;
		EXPECT_TRUE(p->get_param_curve(param).is_null()) << k;
	}
	EXPECT_EQ(p->get_cast_shadows_setting(), GeometryInstance::SHADOW_CASTING_SETTING_ON);
	EXPECT_TRUE(p->get_generate_lightmap());
	EXPECT_EQ(p->get_class(), "CPUParticles");
	EXPECT_EQ(int(ClassDB::get_integer_constant("CPUParticles", "PARAM_MAX")), 12);
	EXPECT_EQ(p->get_aabb(), AABB());
	free_object(p);
	EXPECT_EQ(storage().freed, 1);
}

TEST_F(CPUParticlesTest, RefusedSettingsReportAndKeepTheOldValue) {
	CPUParticles *p = cpu();
	// Emptied after the node is built, so the empty list checked further down proves that no
	// refused amount reached the storage.
	storage().calls.clear();
	{
		ReportCapture capture;
		p->set_amount(0);
		p->set_amount(INT_MAX); // 17 floats each would not fit any buffer
		p->set_lifetime(0);
		p->set_lifetime(-1);
		// 12 equals PARAM_MAX, the first value past the last parameter. The getter reports it and
		// returns 0.
		EXPECT_EQ(p->get_param(CPUParticles::Parameter(12)), 0.0f);
		EXPECT_FALSE(p->get_particle_flag(CPUParticles::Flags(3)));
		p->set_draw_order(CPUParticles::DrawOrder(3));
		p->set_emission_shape(CPUParticles::EmissionShape(-1));
		// One report for each of the eight calls, with their positions used as indices below: 4 is
		// the parameter, 6 the draw order.
		ASSERT_EQ(capture.count(), 8u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_amount < 1\" is true.");
		EXPECT_EQ(capture.reports[2].condition, "Condition \"p_lifetime <= 0\" is true.");
		EXPECT_NE(capture.reports[4].condition.find("p_param"), std::string::npos);
		EXPECT_NE(capture.reports[4].condition.find("PARAM_MAX"), std::string::npos);
		EXPECT_NE(capture.reports[6].condition.find("DRAW_ORDER_MAX"), std::string::npos);
	}
	EXPECT_TRUE(storage().calls.empty());
	EXPECT_EQ(p->get_amount(), 8);
	EXPECT_EQ(p->get_instance_buffer().size(), 136);
	EXPECT_EQ(p->get_lifetime(), 1.0f);
	EXPECT_EQ(p->get_draw_order(), CPUParticles::DRAW_ORDER_INDEX);
	p->set_amount(3);
	// A valid amount resizes buffer and storage together: 3 x 17 = 51 floats.
	EXPECT_EQ(p->get_instance_buffer().size(), 51);
	EXPECT_EQ(storage().calls, (Calls{ "multimesh_allocate 3 1 1 2" }));
	free_object(p);
}

TEST_F(CPUParticlesTest, OnlyAFreshCurveOfARangedParameterIsPrepared) {
	CPUParticles *p = cpu();
	Ref<Curve> angle;
	angle.create_new();
	p->set_param_curve(CPUParticles::PARAM_ANGLE, angle);
	// The curve was empty, so it was given two points and a range that fits degrees.
	EXPECT_EQ(angle->get_point_count(), 2);
	EXPECT_EQ(angle->get_point_position(0), Vector2(0, 1));
	EXPECT_EQ(angle->get_min_value(), -360.0f);
	EXPECT_EQ(angle->get_max_value(), 360.0f);
	Ref<Curve> scale;
	scale.create_new();
	p->set_param_curve(CPUParticles::PARAM_SCALE, scale);
	// Scale has no range of its own to prepare, so its empty curve stays empty.
	EXPECT_EQ(scale->get_point_count(), 0);
	Ref<Curve> shaped;
	shaped.create_new();
	shaped->add_point(Vector2(0.5f, 0.25f));
	p->set_param_curve(CPUParticles::PARAM_DAMPING, shaped);
	// A curve that already has a point counts as the user's work. Neither its points nor its
	// default maximum of 1 is touched.
	EXPECT_EQ(shaped->get_point_count(), 1);
	EXPECT_EQ(shaped->get_max_value(), 1.0f);
	free_object(p);
}

TEST_F(CPUParticlesTest, PropertiesThatDoNotApplyAreHidden) {
	CPUParticles *p = cpu();
	const struct {
		CPUParticles::EmissionShape shape;
		const char *name;
		bool listed;
	} cases[] = {
		{ CPUParticles::EMISSION_SHAPE_POINT, "emission_sphere_radius", false },
		{ CPUParticles::EMISSION_SHAPE_SPHERE, "emission_sphere_radius", true },
		{ CPUParticles::EMISSION_SHAPE_BOX, "emission_box_extents", true },
		{ CPUParticles::EMISSION_SHAPE_POINTS, "emission_points", true },
		{ CPUParticles::EMISSION_SHAPE_POINTS, "emission_colors", true },
		{ CPUParticles::EMISSION_SHAPE_POINTS, "emission_normals", false },
		{ CPUParticles::EMISSION_SHAPE_DIRECTED_POINTS, "emission_normals", true },
		{ CPUParticles::EMISSION_SHAPE_BOX, "emission_ring_axis", false },
		{ CPUParticles::EMISSION_SHAPE_RING, "emission_ring_inner_radius", true },
	};
	for (const auto &c : cases) {
		p->set_emission_shape(c.shape);
		// A property that does not belong to the chosen shape stays in the list with a usage of 0.
		// The points shape shows points and colours, and normals join them only for directed
		// points.
		EXPECT_EQ(usage_of(p, c.name) != 0, c.listed) << c.name << " with shape " << int(c.shape);
	}
	EXPECT_EQ(usage_of(p, "emission_shape"), uint32_t(PROPERTY_USAGE_DEFAULT | 65536));
	// Orbit velocity applies in the flat mode alone, so it is hidden until the z axis is disabled.
	EXPECT_EQ(usage_of(p, "orbit_velocity"), 0u);
	p->set_particle_flag(CPUParticles::FLAG_DISABLE_Z, true);
	EXPECT_NE(usage_of(p, "orbit_velocity"), 0u);
	EXPECT_NE(usage_of(p, "color"), 0u);
	Ref<Gradient> ramp;
	ramp.create_new();
	p->set_color_ramp(ramp);
	EXPECT_EQ(usage_of(p, "color"), 0u); // neither shown nor saved under a ramp
	// Not hidden but absent: no property of this name exists.
	EXPECT_EQ(usage_of(p, "initial_velocity_curve"), 0xffffffffu);
	free_object(p);
}

TEST_F(CPUParticlesTest, RandomSourcesAndColourPacking) {
	uint32_t state = 0;
	// The generator takes its state by reference and leaves the next one in it, so the second call
	// continues the sequence instead of repeating the first number.
	EXPECT_NEAR(CPUParticlesCommon::rand_from_seed(state), 0.71643f, 1e-5);
	EXPECT_EQ(state, 0x2ae1b767u);
	EXPECT_NEAR(CPUParticlesCommon::rand_from_seed(state), 0.87964f, 1e-5);
	// Channels are clamped to 0..1 and then cut to whole bytes: 1.5 gives 255, 0.5 gives 127 from
	// 127.5, and -0.2 gives 0. The bytes lie in memory as red, green, blue, alpha.
	const float packed = CPUParticlesCommon::pack_color(Color(1.5f, 0.5f, -0.2f, 1));
	uint8_t bytes[4];
	memcpy(bytes, &packed, 4);
	EXPECT_EQ(bytes[0], 255);
	EXPECT_EQ(bytes[1], 127);
	EXPECT_EQ(bytes[2], 0);
	EXPECT_EQ(bytes[3], 255);
}

TEST_F(CPUParticlesTest, FixedRateStepsClampAndCarry) {
	CPUParticles *p = cpu();
	p->set_lifetime(100); // no wrap: the cycle time counts the steps
	p->set_fixed_fps(20);
	// Steps last 0.05 s. The first frame runs one and carries 0.025, the second has 0.1 and runs
	// two, the third again has 0.075 and runs one, which adds up to 0.2.
	const float expected[] = { 0.05f, 0.15f, 0.2f }; // 1, 2, 1 steps of 0.075 s frames
	for (float e : expected) {
		p->advance(0.075f);
		EXPECT_FLOAT_EQ(p->get_cycle_time(), e);
	}
	// Restarting sets the cycle time back to 0, so the second half can count its steps from there.
	p->restart();
	p->set_fixed_fps(10);
	for (int i = 1; i <= 3; i++) {
		p->advance(0.5f); // clamped to 0.1: one step each
		EXPECT_FLOAT_EQ(p->get_cycle_time(), 0.1f * float(i));
	}
	free_object(p);
}

TEST_F(CPUParticlesTest, EvenScheduleExplosionsAndTheIdleStop) {
	CPUParticles *p = cpu();
	p->set_amount(4);
	// The four records are due at 0, 0.25, 0.5 and 0.75 of the cycle. Steps of 0.125 therefore add
	// one in the first, third, fifth and seventh step.
	const int expected[] = { 1, 1, 2, 2, 3, 3, 4 }; // record i spawns in the step holding i / 4
	for (int step : expected) {
		p->advance(0.125f);
		EXPECT_EQ(active_count(p), step);
	}
	p->restart();
	EXPECT_EQ(active_count(p), 0);
	// Full explosiveness moves each spawn time to the start of the cycle, so the first step
	// releases all four.
	p->set_explosiveness_ratio(1);
	p->advance(0.1f);
	EXPECT_EQ(active_count(p), 4);

	// One shot: the flag drops at the first wrap; processing stops 1.2 lifetimes later.
	p->restart();
	p->set_one_shot(true);
	// 0.125 has an exact binary form, so eight steps add up to precisely 1. A step such as 0.1
	// would leave the wrap check to rounding.
	for (int i = 0; i < 8; i++) {
		p->advance(0.125f);
	}
	EXPECT_TRUE(p->is_emitting()); // a cycle time of exactly 1 has not wrapped
	p->advance(0.125f);
	EXPECT_FALSE(p->is_emitting());
	EXPECT_TRUE(p->is_processing_internal());
	// Nine idle frames are 1.125 s, still short of 1.2. The tenth makes 1.25 s, which stops
	// processing and clears records and cycle time.
	for (int i = 0; i < 9; i++) {
		p->advance(0.125f);
	}
	EXPECT_TRUE(p->is_processing_internal()); // 1.125 s idle is not past 1.2 x lifetime
	p->advance(0.125f);
	EXPECT_FALSE(p->is_processing_internal());
	EXPECT_EQ(active_count(p), 0);
	EXPECT_EQ(p->get_cycle_time(), 0.0f);
	free_object(p);
}

TEST_F(CPUParticlesTest, RestartOutsideATreeRunsAFirstUpdateWithNoTime) {
	CPUParticles *p = cpu();
	// Some particles must be alive first, otherwise the zero count after the restart would prove
	// nothing.
	p->advance(0.3f);
	EXPECT_GT(active_count(p), 0);
	p->restart();
	EXPECT_TRUE(p->is_emitting());
	EXPECT_EQ(p->get_cycle_time(), 0.0f);
	// The first update after a restart covers no time, so not even the record due at 0 has
	// spawned.
	EXPECT_EQ(active_count(p), 0);
	EXPECT_TRUE(p->is_redraw_enabled());
	free_object(p);
}

TEST_F(CPUParticlesTest, TheBufferHoldsRowsColourAndCustomPerSlot) {
	CPUParticles *p = cpu();
	p->set_amount(2);
	p->set_param(CPUParticles::PARAM_SCALE, 2);
	p->set_color(Color(1.5f, 0.5f, -0.2f, 1));
	p->set_param(CPUParticles::PARAM_ANGLE, 90);
	p->advance(0.125f);
	// The first step spawns record 0 and the second moves it on by 0.125 s. Record 1 of two is due
	// at 1/2 and stays inactive.
	p->advance(0.125f); // record 0 alive, record 1 (spawning at 0.5) not yet
	PoolVector<float> b = p->get_instance_buffer();
	ASSERT_EQ(b.size(), 34);
	const CPUParticles::Particle &r0 = p->get_particles()[0];
	// The transform is stored by rows, each with three basis values followed by one origin
	// component, so the origin is found at offsets 3, 7 and 11 of a slot.
	for (int row = 0; row < 3; row++) {
		for (int col = 0; col < 3; col++) {
			EXPECT_EQ(b[row * 4 + col], r0.transform.basis.elements[row][col]);
		}
		EXPECT_EQ(b[row * 4 + 3], r0.transform.origin[row]);
	}
	// Offsets 0, 4 and 8 form the first column, which is the x axis; its length is the scale of 2.
	EXPECT_FLOAT_EQ(Vector3(b[0], b[4], b[8]).length(), 2.0f);
	EXPECT_EQ(b[12], CPUParticlesCommon::pack_color(r0.color));
	EXPECT_FLOAT_EQ(b[13], float(Math_PI / 2)); // the angle in radians
	EXPECT_FLOAT_EQ(b[14], 0.125f); // age over lifetime, one integration after the spawn
	// The second slot starts at 17 and its transform ends at 28. Zeros there collapse the
	// instance, so an inactive particle draws nothing.
	for (int i = 17; i < 29; i++) {
		EXPECT_EQ(b[i], 0.0f) << "inactive transform float " << i;
	}
	free_object(p);
}

TEST_F(CPUParticlesTest, LifetimeOrderDrawsTheOldestFirst) {
	CPUParticles *p = cpu();
	p->set_amount(3);
	p->set_draw_order(CPUParticles::DRAW_ORDER_LIFETIME);
	// Records are due at 0, 1/3 and 2/3. After 1.05 s the cycle has wrapped and record 0 is the
	// youngest, hence the expected order 1, 2, 0.
	for (int i = 0; i < 3; i++) {
		p->advance(0.35f); // record 0 wraps in the third frame: ages 0.05, 0.7, 0.35
	}
	PoolVector<float> b = p->get_instance_buffer();
	const Vector<CPUParticles::Particle> &r = p->get_particles();
	const int expected[] = { 1, 2, 0 };
	for (int slot = 0; slot < 3; slot++) {
		// Offset 14 in a slot is the age value, custom[1] of the record. Comparing it shows which
		// record was written to which slot.
		EXPECT_EQ(b[slot * 17 + 14], r[expected[slot]].custom[1]) << slot;
	}
	free_object(p);
}

TEST_F(CPUParticlesTest, ViewDepthNeedsAViewportAndTurnsTheCameraByTheBasisOnly) {
	CPUParticles *alone = cpu();
	// This node has no parent and so no viewport to take a camera from; sorting by depth must
	// report that instead of reading a null pointer.
	alone->set_draw_order(CPUParticles::DRAW_ORDER_VIEW_DEPTH);
	{
		ReportCapture capture;
		alone->advance(0.1f);
		EXPECT_TRUE(capture.has_condition("Parameter \"get_viewport()\" is null."));
	}
	free_object(alone);

	CPUParticles *p = cpu(root);
	p->set_amount(16);
	// All 16 particles spawn at once and spread along z alone, so the depth order can be read from
	// one origin component.
	p->set_explosiveness_ratio(1);
	p->set_emission_shape(CPUParticles::EMISSION_SHAPE_BOX);
	p->set_emission_box_extents(Vector3(0, 0, 1));
	p->set_draw_order(CPUParticles::DRAW_ORDER_VIEW_DEPTH);
	p->advance(0.01f);
	// No camera: index order.
	PoolVector<float> b = p->get_instance_buffer();
	for (int i = 0; i < 16; i++) {
		// Offset 11 is the end of the third row, the z of the origin.
		EXPECT_EQ(b[i * 17 + 11], p->get_particles()[i].transform.origin.z) << i;
	}
	// A node far along +z under a camera looking down -z (its third axis +z): the order
	// follows +z. The whole inverse transform would have turned the direction round.
	p->set_translation(Vector3(0, 0, 100));
	Camera *camera = make<Camera>("camera", root);
	camera->make_current();
	// The new positions of node and camera have to be in their global transforms before the sort
	// reads them.
	tree->flush_transform_changes();
	p->advance(0.01f);
	b = p->get_instance_buffer();
	for (int i = 1; i < 16; i++) {
		// Smaller z is farther along the view direction, so z may not fall from one slot to the
		// next: far particles are drawn before near ones. Equal depths are allowed.
		EXPECT_LE(b[(i - 1) * 17 + 11], b[i * 17 + 11]) << i;
	}
	root->remove_child(p);
	free_object(p);
	root->remove_child(camera);
	free_object(camera);
}

TEST_F(CPUParticlesTest, EachFillIsUploadedOnceBeforeTheNextDrawnFrame) {
	CPUParticles *p = cpu();
	p->set_amount(2);
	// Emptied before the node enters the tree, so the checks below see only what entering sends.
	vs->calls.clear();
	storage().calls.clear();
	storage().uploads.clear();
	root->add_child(p); // the first update runs on entry
	EXPECT_EQ(vs->with("flag 1"), (Calls{ "flag 1 true" }));
	EXPECT_EQ(storage().calls, (Calls{ "multimesh_visible -1" }));
	p->advance(0.1f); // the redraw is already on: nothing sent again
	p->advance(0.1f);
	EXPECT_EQ(vs->with("flag 1").size(), 1u);
	// The buffer was filled on entry and by both advances, yet one drawn frame makes one upload,
	// and it holds the latest contents.
	vs->draw(false, 0.0);
	ASSERT_EQ(storage().uploads.size(), 1u);
	PoolVector<float> b = p->get_instance_buffer();
	ASSERT_EQ(storage().uploads[0].size(), size_t(b.size()));
	// Compared as bytes: a packed colour need not be a number.
	EXPECT_EQ(memcmp(storage().uploads[0].data(), b.read().ptr(), sizeof(float) * size_t(b.size())), 0);
	// No advance has run since the last frame, so drawing again must not send the same data a
	// second time.
	vs->draw(false, 0.0); // nothing new
	EXPECT_EQ(storage().uploads.size(), 1u);

	// Leaving undoes the entry: redraw off, instances hidden, and the signal connection removed,
	// so no later frame calls into the node.
	root->remove_child(p); // leaving the tree stops the hand-over
	EXPECT_EQ(vs->with("flag 1").back(), "flag 1 false");
	EXPECT_EQ(storage().calls.back(), "multimesh_visible 0");
	EXPECT_FALSE(vs->is_connected("frame_pre_draw", p, "_update_render_thread"));
	free_object(p);
}

TEST_F(CPUParticlesTest, GlobalCoordinatesAreDrawnInTheNodeSpace) {
	CPUParticles *p = cpu(root);
	p->set_amount(1);
	// Records now hold world positions, while the instance is still drawn relative to the node, so
	// the buffer needs the inverse of the node's transform applied.
	p->set_use_local_coordinates(false);
	p->set_translation(Vector3(5, 0, 0));
	tree->flush_transform_changes();
	p->advance(0.1f);
	EXPECT_FLOAT_EQ(p->get_particles()[0].transform.origin.x, 5.0f); // world space
	EXPECT_FLOAT_EQ(p->get_instance_buffer()[3], 0.0f); // node space
	p->set_translation(Vector3(8, 0, 0));
	tree->flush_transform_changes();
	// The particle stays at world x = 5 while the node moves to 8, so its position in the node's
	// space is 5 - 8 = -3. No advance runs in between: the move alone rewrites the buffer.
	EXPECT_FLOAT_EQ(p->get_instance_buffer()[3], -3.0f); // rewritten on the move
	root->remove_child(p);
	free_object(p);
}

TEST_F(CPUParticlesTest, TheFlatModeStaysInItsPlaneAndDoesNotCompoundScale) {
	CPUParticles *p = cpu();
	p->set_amount(4);
	p->set_explosiveness_ratio(1);
	p->set_particle_flag(CPUParticles::FLAG_DISABLE_Z, true);
	p->set_param(CPUParticles::PARAM_INITIAL_LINEAR_VELOCITY, 3);
	// Direction and gravity both point partly out of the plane on purpose; the flat mode has to
	// drop those parts.
	p->set_direction(Vector3(0, 1, 1));
	p->set_gravity(Vector3(0, 0, -5));
	p->set_param(CPUParticles::PARAM_ORBIT_VELOCITY, 1);
	for (int i = 0; i < 5; i++) {
		p->advance(0.05f);
	}
	for (int i = 0; i < 4; i++) {
		const CPUParticles::Particle &r = p->get_particles()[i];
		EXPECT_EQ(r.transform.origin.z, 0.0f);
		// The third axis may have a z component and nothing else, so the particle cannot tilt out
		// of the plane.
		EXPECT_EQ(r.transform.basis.get_axis(2), Vector3(0, 0, 1) * r.transform.basis.get_axis(2).z);
	}

	// Aligned to a velocity of zero: the y axis keeps its direction, not a power of scale.
	CPUParticles *still = cpu();
	still->set_amount(1);
	still->set_param(CPUParticles::PARAM_SCALE, 2);
	still->set_particle_flag(CPUParticles::FLAG_DISABLE_Z, true);
	still->set_particle_flag(CPUParticles::FLAG_ALIGN_Y_TO_VELOCITY, true);
	// If each frame scaled the y axis it found, five frames at scale 2 would reach 2 to the 5th,
	// or 32. The length must stay 2.
	for (int i = 0; i < 5; i++) {
		still->advance(0.1f);
	}
	EXPECT_FLOAT_EQ(still->get_particles()[0].transform.basis.get_axis(1).length(), 2.0f);
	still->set_param(CPUParticles::PARAM_SCALE, 0);
	still->advance(0.1f);
	// A scale of 0 is raised to a tiny positive value, so the basis does not collapse to zeros.
	EXPECT_FLOAT_EQ(still->get_particles()[0].transform.basis.get_axis(0).length(), 0.000001f);
	free_object(still);
	free_object(p);
}

TEST_F(CPUParticlesTest, EachShapePlacesItsParticlesWhereItSays) {
	struct Case {
		CPUParticles::EmissionShape shape;
		std::function<bool(const Vector3 &)> inside;
	};
	const Case cases[] = {
		{ CPUParticles::EMISSION_SHAPE_POINT, [](const Vector3 &o) { return o == Vector3(); } },
		{ CPUParticles::EMISSION_SHAPE_SPHERE, [](const Vector3 &o) { return Math::abs(o.length() - 2.0f) < 1e-5f; } },
		{ CPUParticles::EMISSION_SHAPE_BOX,
				[](const Vector3 &o) { return Math::abs(o.x) <= 1 && Math::abs(o.y) <= 2 && Math::abs(o.z) <= 3; } },
		// Ring about x: radius 1.5 to 2 around the axis, height 1 along it.
		{ CPUParticles::EMISSION_SHAPE_RING, [](const Vector3 &o) {
			 // The axis is x, so the distance from it is measured in the y-z plane, and x itself
			 // is the offset along the ring's height.
			 const float r = Vector2(o.y, o.z).length();
			 return r >= 1.5f - 1e-5f && r <= 2.0f + 1e-5f && Math::abs(o.x) <= 0.5f;
		 } },
	};
	for (const Case &c : cases) {
		CPUParticles *p = cpu();
		// With full explosiveness below, all 32 spawn in the first step, and each one is tested
		// against the shape.
		p->set_amount(32);
		p->set_explosiveness_ratio(1);
		p->set_emission_shape(c.shape);
		// Each case gets the settings of all shapes; only those of the shape under test may have
		// an effect.
		p->set_emission_sphere_radius(2);
		p->set_emission_box_extents(Vector3(1, 2, 3));
		p->set_emission_ring_radius(2);
		p->set_emission_ring_inner_radius(1.5f);
		// Half the height is 0.5. Taken along (3, 0, 0) as it stands, that offset would reach 1.5
		// and fail the bound on x.
		p->set_emission_ring_axis(Vector3(3, 0, 0)); // not normalised: the shape normalises it
		p->advance(0.01f);
		ASSERT_EQ(active_count(p), 32);
		for (int i = 0; i < 32; i++) {
			const Vector3 o = p->get_particles()[i].transform.origin;
			EXPECT_TRUE(c.inside(o)) << "shape " << int(c.shape) << " particle " << i << " at " << o.x << " " << o.y
									 << " " << o.z;
		}
		free_object(p);
	}
}

TEST_F(CPUParticlesTest, PointShapesNeedMatchingNormalsAndColours) {
	CPUParticles *p = cpu();
	p->set_amount(1);
	p->set_spread(0);
	p->set_direction(Vector3(0, 0, 1));
	p->set_param(CPUParticles::PARAM_INITIAL_LINEAR_VELOCITY, 2);
	p->set_emission_shape(CPUParticles::EMISSION_SHAPE_DIRECTED_POINTS);
	PoolVector<Vector3> points;
	// Both points are the same, so it does not matter which one the random pick takes.
	points.push_back(Vector3(1, 2, 3));
	points.push_back(Vector3(1, 2, 3));
	PoolVector<Vector3> normals;
	normals.push_back(Vector3(1, 0, 0));
	PoolVector<Color> colors;
	colors.push_back(Color(1, 0, 0));
	p->set_emission_points(points);
	p->set_emission_normals(normals);
	p->set_emission_colors(colors);
	p->set_speed_scale(0.0f); // spawns in place: the first update has no time to move it
	p->set_speed_scale(1.0f);
	p->set_fractional_delta(false);
	p->advance(0.25f);
	const CPUParticles::Particle &r = p->get_particles()[0];
	// One frame of 0.25 s at speed 2 along z moves the particle from 3 to 3.5.
	EXPECT_EQ(r.transform.origin, Vector3(1, 2, 3.5f));
	EXPECT_EQ(r.velocity, Vector3(0, 0, 2)); // one normal for two points: not used
	// One colour for two points is ignored as well, which leaves the default white.
	EXPECT_EQ(r.base_color, Color(1, 1, 1, 1));
	normals.push_back(Vector3(1, 0, 0));
	p->set_emission_normals(normals);
	// Normals are read at spawn, so the particle has to spawn again to use the new array.
	p->restart();
	p->advance(0.25f);
	// With as many normals as points they count: the direction (0, 0, 1) is turned so that z
	// points along the normal (1, 0, 0), and the speed of 2 is kept.
	EXPECT_EQ(p->get_particles()[0].velocity, Vector3(2, 0, 0)); // turned onto the normal
	free_object(p);
}

TEST_F(CPUParticlesTest, TheWarningListsAMissingMesh) {
	CPUParticles *p = cpu();
	const String warning = p->get_configuration_warning();
	EXPECT_TRUE(warning.ends_with("- "));
	p->set_param(CPUParticles::PARAM_ANIM_SPEED, 1);
	// A second condition that holds is appended after the first on a line of its own; the earlier
	// text stays as it was.
	EXPECT_EQ(p->get_configuration_warning(), warning + "\n- ");
	free_object(p);
}

TEST_F(CPUParticlesTest, ConversionGoesThroughTheSetters) {
	CPUParticles *p = cpu();
	{
		ReportCapture capture;
		Node *plain = make<Node>("plain");
		// A node of another class and a null pointer both end up as a null cast result, so they
		// are refused by the same check and nothing is copied.
		p->convert_from_particles(plain);
		p->convert_from_particles(nullptr);
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!particles\" is true.");
		free_object(plain);
	}
	EXPECT_EQ(p->get_amount(), 8);

	Particles *source = make<Particles>("source");
	source->set_amount(20);
	source->set_lifetime(2);
	source->set_explosiveness_ratio(0.5f);
	source->set_draw_order(Particles::DRAW_ORDER_LIFETIME);
	p->set_gravity(Vector3(0, 1, 0));
	p->convert_from_particles(source);
	EXPECT_EQ(p->get_amount(), 20);
	// 20 x 17 = 340. Copying the amount without its setter would leave the buffer at 136 floats,
	// too short for 20 slots.
	EXPECT_EQ(p->get_instance_buffer().size(), 340);
	EXPECT_EQ(p->get_lifetime(), 2.0f);
	EXPECT_EQ(p->get_explosiveness_ratio(), 0.5f);
	EXPECT_EQ(p->get_draw_order(), CPUParticles::DRAW_ORDER_LIFETIME);
	EXPECT_EQ(p->get_direction(), Vector3(1, 0, 0)); // no material: kept
	EXPECT_EQ(p->get_gravity(), Vector3(0, 1, 0));

	Ref<ParticlesMaterial> material;
	material.create_new();
	material->set_direction(Vector3(0, 1, 0));
	material->set_flag(ParticlesMaterial::FLAG_ROTATE_Y, true);
	material->set_param(ParticlesMaterial::PARAM_DAMPING, 3);
	Ref<CurveTexture> damping;
	damping.create_new();
	Ref<Curve> curve;
	curve.create_new();
	damping->set_curve(curve);
	material->set_param_texture(ParticlesMaterial::PARAM_DAMPING, damping);
	Ref<CurveTexture> empty;
	empty.create_new();
	material->set_param_texture(ParticlesMaterial::PARAM_ANGLE, empty);
	// Has to come after the texture was assigned, because that step filled in a curve. The texture
	// is now set but carries none.
	empty->set_curve(Ref<Curve>()); // the material gave it one
	Ref<Curve> kept;
	kept.create_new();
	// The node gets a curve of its own first, so that the null found after the conversion shows it
	// was cleared and not merely never set.
	p->set_param_curve(CPUParticles::PARAM_ANGLE, kept);
	Ref<Gradient> ramp;
	ramp.create_new();
	p->set_color_ramp(ramp);
	source->set_process_material(material);
	p->convert_from_particles(source);
	EXPECT_EQ(p->get_direction(), Vector3(0, 1, 0));
	EXPECT_TRUE(p->get_particle_flag(CPUParticles::FLAG_ROTATE_Y));
	EXPECT_EQ(p->get_param(CPUParticles::PARAM_DAMPING), 3.0f);
	// Same object, not a copy: node and texture share the curve afterwards, so an edit to one
	// shows in the other.
	EXPECT_EQ(p->get_param_curve(CPUParticles::PARAM_DAMPING), curve);
	// The curve was empty, so it was prepared with the range for damping on its way to the node,
	// unlike the shaped curve with its own point.
	EXPECT_EQ(curve->get_max_value(), 100.0f);
	EXPECT_TRUE(p->get_param_curve(CPUParticles::PARAM_ANGLE).is_null()); // an empty texture clears
	EXPECT_EQ(p->get_color_ramp(), ramp); // no gradient texture: the ramp stays
	// Without a material the node's gravity of (0, 1, 0) stayed; now the material's default
	// replaces it.
	EXPECT_EQ(p->get_gravity(), Vector3(0, -9.8f, 0));
	free_object(source);
	free_object(p);
}

// numpy recomputes a record's first frames in 32-bit floats from the formulas; the
// uploads must agree bit for bit, and so must the cycle times that count the steps.
TEST_F(CPUParticlesTest, UploadsMatchAFloat32Recomputation) {
	// Gives the bit pattern of the float as a decimal integer, so no rounding in the text can hide
	// a difference in the last bit.
	auto hex = [](float p_value) {
		uint32_t u;
		memcpy(&u, &p_value, 4);
		return std::to_string(u);
	};
	std::string input;
	{
		const uint64_t seed = 12345;
		// Seeding the shared generator makes the draws repeatable; the script gets the same seed
		// and must arrive at the same four numbers.
		Math::seed(seed);
		std::string pcg;
		for (int i = 0; i < 4; i++) {
			pcg += (i ? "," : "") + std::to_string(Math::rand());
		}
		uint32_t state = 0;
		std::string pm;
		for (int i = 0; i < 6; i++) {
			pm += (i ? "," : "") + hex(CPUParticlesCommon::rand_from_seed(state));
		}
		// The input is one JSON object per line. This first one covers the two random sources, the
		// four cases below add one each.
		input += "{\"name\":\"random\",\"seed\":12345,\"pcg\":[" + pcg + "],\"park_miller\":[" + pm + "]}\n";
	}

	struct Case {
		const char *name;
		bool flat;
		float orbit;
		float preprocess;
		float speed;
		float gravity;
	};
	const Case cases[] = {
		{ "gravity_damping_hue", false, 0, 0, 5, -9.8f },
		{ "flat_orbit", true, 0.5f, 0, 5, -9.8f },
		{ "preprocessed", false, 0, 0.1f, 5, -9.8f },
		// At rest on the emitter: the three acceleration draws are skipped, so damping,
		// angle and animation take the first numbers of the sequence.
		{ "still", false, 0, 0, 0, 0 },
	};
	for (const Case &c : cases) {
		// Gives each case a seed of its own: 777, 778 for the flat one, 787 for the pre-processed
		// one (0.1 x 100 = 10 more) and 779 for the one at rest.
		const uint64_t seed = 777 + uint64_t(c.preprocess * 100) + (c.flat ? 1 : 0) + uint64_t(c.speed == 0 ? 2 : 0);
		// Seeded before the node is created, so that every draw the node makes belongs to the
		// sequence the script replays.
		Math::seed(seed);
		CPUParticles *p = cpu();
		p->set_amount(1);
		p->set_lifetime(10);
		p->set_spread(0);
		p->set_direction(c.flat ? Vector3(1, 0, 0) : Vector3(0, 0, 1));
		p->set_gravity(Vector3(0, c.gravity, 0));
		p->set_particle_flag(CPUParticles::FLAG_DISABLE_Z, c.flat);
		p->set_pre_process_time(c.preprocess);
		// Rows hold parameter, value and randomness. The parameter is stored as a float to fit the
		// array and cast back below, which is exact for such small integers.
		const float values[][3] = { { CPUParticles::PARAM_INITIAL_LINEAR_VELOCITY, c.speed, 0.25f },
			{ CPUParticles::PARAM_ANGLE, 10, 0.25f }, { CPUParticles::PARAM_ANGULAR_VELOCITY, 45, 0.5f },
			{ CPUParticles::PARAM_ANIM_SPEED, 1, 0.5f }, { CPUParticles::PARAM_ANIM_OFFSET, 0.2f, 0.5f },
			{ CPUParticles::PARAM_LINEAR_ACCEL, 0.5f, 0.5f }, { CPUParticles::PARAM_RADIAL_ACCEL, 0.25f, 0.75f },
			{ CPUParticles::PARAM_TANGENTIAL_ACCEL, 0.125f, 0.5f }, { CPUParticles::PARAM_DAMPING, 2, 0.5f },
			{ CPUParticles::PARAM_ORBIT_VELOCITY, c.orbit, 0.5f }, { CPUParticles::PARAM_HUE_VARIATION, 0.1f, 0.3f },
			{ CPUParticles::PARAM_SCALE, 1.5f, 0.5f } };
		for (const auto &v : values) {
			p->set_param(CPUParticles::Parameter(int(v[0])), v[1]);
			p->set_param_randomness(CPUParticles::Parameter(int(v[0])), v[2]);
		}
		p->set_color(Color(0.9f, 0.4f, 0.2f, 0.75f));
		// Anything sent during setup is dropped, so that upload i belongs to frame i.
		storage().uploads.clear();
		// Uneven frame times, so that an error in how time is summed up does not cancel out.
		const float frames[] = { 0.016f, 0.016f, 0.033f, 0.05f, 0.016f, 0.1f };
		std::string frame_text, cycle_text;
		for (float dt : frames) {
			p->advance(dt);
			// Drawing after each advance forces one upload per frame. Without it later fills would
			// overwrite earlier ones and only the last would arrive.
			vs->draw(false, 0.0);
			frame_text += (frame_text.empty() ? "" : ",") + hex(dt);
			cycle_text += (cycle_text.empty() ? "" : ",") + hex(p->get_cycle_time());
		}
		std::string uploads;
		for (const std::vector<float> &u : storage().uploads) {
			std::string one;
			for (float f : u) {
				one += (one.empty() ? "" : ",") + hex(f);
			}
			uploads += (uploads.empty() ? "[" : ",[") + one + "]";
		}
		std::ostringstream config;
		// These numbers repeat the parameter table above as text, and gravity is written as either
		// 0 or -9.8. A value changed there has to be changed here too, or the script computes
		// something else.
		config << "{\"lifetime\":10,\"flat\":" << (c.flat ? "true" : "false") << ",\"gravity\":[0,"
			   << (c.gravity == 0 ? "0" : "-9.8") << ",0],\"speed\":" << c.speed
			   << ",\"speed_random\":0.25,\"angle\":10,\"angle_random\":0.25,\"angular\":45,"
				  "\"angular_random\":0.5,\"anim_speed\":1,\"anim_speed_random\":0.5,\"anim_offset\":0.2,"
				  "\"anim_offset_random\":0.5,\"linear_accel\":0.5,"
				  "\"linear_accel_random\":0.5,\"radial_accel\":0.25,\"radial_accel_random\":0.75,"
				  "\"tangential_accel\":0.125,\"tangential_accel_random\":0.5,\"damping\":2,\"damping_random\":0.5,"
				  "\"orbit\":"
			   << c.orbit << ",\"orbit_random\":0.5,\"hue\":0.1,\"hue_random\":0.3,\"scale\":1.5,\"scale_random\":0.5,"
				  "\"color\":[0.9,0.4,0.2,0.75],\"preprocess\":"
			   << c.preprocess << "}";
		input += std::string("{\"name\":\"") + c.name + "\",\"seed\":" + std::to_string(seed) +
				",\"config\":" + config.str() + ",\"frames\":[" + frame_text + "],\"uploads\":[" + uploads +
				"],\"cycle\":[" + cycle_text + "]}\n";
		free_object(p);
	}
	const std::string script_path = std::string(ZARVO_SOURCE_DIR) + "/tests/scene/3d/cpu_particles_reference.py";
	std::ifstream file(script_path);
	std::stringstream script;
	script << file.rdbuf();
	std::string out;
	// When the script cannot be run the test is skipped and not failed, as numpy is an optional
	// tool on the machine.
	if (!run_python(script.str(), input, out)) {
		GTEST_SKIP() << "python3-numpy is not installed";
	}
	std::istringstream lines(out);
	std::string line;
	int ok = 0;
	while (std::getline(lines, line)) {
		// The match must be at position 0. A line that does not start with ok is printed whole, as
		// it carries the script's account of the difference.
		EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
		ok++;
	}
	// One line for the random sources and four for the cases. The count also catches a script that
	// ends early without a complaint.
	EXPECT_EQ(ok, 5);
	// The list has one step count per frame: 4 in the first and 1 in each of the other five.
	EXPECT_NE(out.find("ok preprocessed 4,1,1,1,1,1"), std::string::npos) << out; // 3 pre-process steps, then the frame's
}

} // namespace

// The lifetime order sorts (age, index) pairs; it must give exactly the permutation the
// sort of indices comparing the particles' ages gives, ties and NaN ages included, since
// the sort is not stable and the drawn order is what a viewer sees.
TEST(CPUParticlesLifetimeOrder, PairsSortLikeIndicesComparedByAge) {
	// Only the age is sorted on; the padding makes a record 64 bytes long, so neighbouring ages do
	// not lie side by side.
	struct Record {
		float age;
		char padding[60];
	};
	struct ByAge {
		const Record *records;
		// Greater age first. Equal ages, and any comparison with NaN, give false both ways, so the
		// outcome then depends on the steps of the sort itself.
		bool operator()(int p_a, int p_b) const { return records[p_a].age > records[p_b].age; }
	};
	// With NaN among them the ages have no proper order, and the result is fixed only by making
	// the same comparisons in the same sequence.
	const float nan = std::nanf("");
	const std::vector<std::vector<float>> cases = {
		{},
		{ 1.0f },
		{ 0.5f, 0.5f, 0.5f, 0.25f, 0.75f, 0.5f },
		{ 3.0f, nan, 1.0f, nan, 2.0f, -0.0f, 0.0f },
	};
	std::vector<std::vector<float>> all = cases;
	uint32_t seed = 7;
	for (int n : { 17, 100, 1000 }) {
		std::vector<float> ages;
		for (int i = 0; i < n; i++) {
			// A fixed start value and unsigned arithmetic, which wraps by definition, give the
			// same ages on every run.
			seed = seed * 1664525u + 1013904223u;
			// The top 8 bits divided by 16 give 0 to 15.9375 in steps of 1/16, all exact as
			// floats, so equal values are true ties.
			ages.push_back(float(seed >> 24) / 16.0f); // many ties among 256 values
		}
		all.push_back(ages);
	}
	for (const std::vector<float> &ages : all) {
		SCOPED_TRACE(ages.size());
		const int n = int(ages.size());
		std::vector<Record> records(n);
		for (int i = 0; i < n; i++) {
			records[i].age = ages[i];
		}
		std::vector<int> expected(n), got(n);
		for (int i = 0; i < n; i++) {
			expected[i] = i;
		}
		// The reference: the plain index sort that looks each age up in its record. It uses the
		// engine's own sorter, since another algorithm could place ties differently.
		IntroSorter<int, ByAge> sorter;
		sorter.compare.records = records.data();
		sorter.sort(expected.data(), n);
		Vector<CPUParticlesCommon::AgeIndex> keys;
		CPUParticlesCommon::sort_oldest_first(records.data(), n, keys, got.data());
		// The whole permutation is compared, not just the order of ages, so two tied particles
		// that changed places would fail here.
		EXPECT_EQ(got, expected);
	}
}
