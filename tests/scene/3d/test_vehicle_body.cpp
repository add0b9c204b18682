// The ray-cast vehicle: wheels registering with their body, the drive setters, the step
// fed by a scripted body state and scripted rays, and whole vehicles on the built-in
// server.

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/vehicle_body.h"
#include "scene/resources/box_shape.h"
#include "servers/physics_direct_space_state.h"
#include "tests/core/python_runner.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

// Answers each ray from a queue of hits (an empty queue misses) and logs the rays asked.
class ScriptedRays : public PhysicsDirectSpaceState {
public:
	// Holds the arguments of one cast. Of the exclusion set it keeps the size and not the RIDs, so
	// a test can check how many bodies were excluded but not which.
	struct Ray {
		Vector3 from;
		Vector3 to;
		uint32_t mask = 0;
		bool bodies = false;
		bool areas = false;
		bool pick = false;
		size_t exclusions = 0;
	};
	// First in, first out: the flag says whether the ray hits, and the result beside it counts for
	// hits alone. Answers a test leaves unused stay queued for the next step.
	std::deque<std::pair<bool, RayResult>> answers;
	std::vector<Ray> asked;

	// The ray is logged before the queue is looked at, so a ray that misses shows up in `asked`
	// too. On a miss r_result is left as the caller passed it.
	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
			uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas, bool p_pick_ray) override {
		asked.push_back({ p_from, p_to, p_collision_mask, p_collide_with_bodies, p_collide_with_areas, p_pick_ray,
				size_t(p_exclude.size()) });
		if (answers.empty()) {
			return false;
		}
		// Copied rather than referenced, because pop_front() destroys the element that front()
		// refers to.
		const std::pair<bool, RayResult> a = answers.front();
		answers.pop_front();
		if (a.first) {
			r_result = a.second;
		}
		return a.first;
	}
	// Fills in position, normal and collider; the other fields of the result keep their defaults.
	// A null collider still counts as a hit, on something that is no known object.
	void hit(const Vector3 &p_position, const Vector3 &p_normal, Object *p_collider = nullptr) {
		RayResult r;
		r.position = p_position;
		r.normal = p_normal;
		r.collider = p_collider;
		answers.push_back({ true, r });
	}
	void miss() { answers.push_back({ false, RayResult() }); }
};

// A body state that moves its velocities by the impulses applied, as the server's does,
// and logs each impulse.
class ImpulseState : public ScriptedBodyState {
public:
	ScriptedRays rays;
	// Matches the default body mass of 40. It does not follow set_mass() on the node, so a test
	// that changes the node's mass leaves this one as it was.
	real_t inverse_mass = 1.0f / 40.0f;
	std::vector<std::pair<Vector3, Vector3>> impulses;

	real_t get_inverse_mass() const override { return inverse_mass; }
	// Linear velocity gains impulse / mass, so an impulse of 40 adds 1 m/s; angular velocity gains
	// the inverse inertia times position × impulse. The change lasts into later steps, so tests
	// that run several cases set the velocities again. The transform is not moved.
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override {
		impulses.emplace_back(p_position, p_impulse);
		linear_velocity += p_impulse * inverse_mass;
		angular_velocity += inverse_inertia.xform(p_position.cross(p_impulse));
	}
	PhysicsDirectSpaceState *get_space_state() override { return &rays; }
};

class VehicleBodyTest : public PhysicsNodeFixture {
protected:
	ImpulseState state;

	// The body sits at y = 1 without rotation, so a wheel mounted at its origin has its mount at
	// world (0, 1, 0). The world heights scripted in the tests below count from there.
	void SetUp() override {
		PhysicsNodeFixture::SetUp();
		state.transform = Transform(Basis(), Vector3(0, 1, 0));
		state.inverse_inertia = Basis().scaled(Vector3(0.1f, 0.1f, 0.1f));
	}

	VehicleBody *vehicle() { return make<VehicleBody>("Car", root); }
	// A wheel at p_mount in the body's space, axle along X, suspension down.
	VehicleWheel *wheel(VehicleBody *p_body, const Vector3 &p_mount, const char *p_name = "Wheel") {
		// The transform has to be set before add_child(): the wheel takes its mount, direction and
		// axle from it on entering the tree, and moving the node afterwards does not change them.
		VehicleWheel *w = make<VehicleWheel>(p_name);
		w->set_transform(Transform(Basis(), p_mount));
		p_body->add_child(w);
		return w;
	}
	// Calls the step callback directly, so no server runs and one call is exactly one step on the
	// scripted state.
	void step(VehicleBody *p_body) { p_body->_direct_state_changed(&state); }
};

TEST_F(VehicleBodyTest, DefaultsRegistrationAndTheTravelInCentimetres) {
	VehicleBody *body = vehicle();
	EXPECT_EQ(body->get_mass(), 40.0f);
	EXPECT_TRUE(body->is_class("RigidBody"));
	EXPECT_EQ(body->get_class(), "VehicleBody");
	EXPECT_FALSE(body->is_using_continuous_collision_detection());

	// This wheel is never put in a tree, so its settings must work without a body, and the test
	// has to free it itself.
	VehicleWheel *w = make<VehicleWheel>("Loose");
	EXPECT_EQ(w->get_suspension_travel(), 5.0f);
	w->set_suspension_travel(0.3f);
	// The round trip may differ in the last bits, hence the tolerant comparison; the property and
	// the getter must then agree exactly.
	EXPECT_FLOAT_EQ(w->get_suspension_travel(), 0.3f);
	EXPECT_EQ(real_t(w->get("suspension_travel")), w->get_suspension_travel());
	EXPECT_EQ(real_t(w->get("wheel_radius")), 0.5f);
	EXPECT_EQ(real_t(w->get("wheel_rest_length")), 0.15f);
	EXPECT_EQ(real_t(w->get("damping_relaxation")), 0.88f);
	EXPECT_EQ(real_t(w->get("suspension_max_force")), 6000.0f);
	EXPECT_EQ(real_t(w->get("wheel_friction_slip")), 10.5f);
	EXPECT_EQ(real_t(w->get("wheel_roll_influence")), 0.1f);
	free_object(w);
}

// The body is never added to the tree, so the mass command can come from nothing but its
// construction. The last such command is the one compared, as that is the value the server is left
// with.
TEST_F(VehicleBodyTest, MassGoesToTheServerAtConstruction) {
	physics->take();
	VehicleBody *body = make<VehicleBody>("Car");
	const std::vector<std::string> mass = physics->with("body_set_param " + std::to_string(int(PhysicsServer::BODY_PARAM_MASS)));
	ASSERT_FALSE(mass.empty());
	EXPECT_EQ(mass.back(), "body_set_param " + std::to_string(int(PhysicsServer::BODY_PARAM_MASS)) + " 40");
	free_object(body);
}

// Wheels are numbered in the order they register, not by name or position. With A and B at 0 and
// 1, removing A moves B down to 0, and adding A again puts it last at 1. Code that holds a wheel
// index must expect it to shift.
TEST_F(VehicleBodyTest, OnlyDirectChildrenInTheTreeAreWheelsInTheirOrder) {
	VehicleBody *body = vehicle();
	VehicleWheel *a = wheel(body, Vector3(1, 0, 1), "A");
	Spatial *holder = make<Spatial>("Holder", body);
	VehicleWheel *nested = make<VehicleWheel>("Nested", holder);
	VehicleWheel *b = wheel(body, Vector3(-1, 0, 1), "B");
	ASSERT_EQ(body->get_wheel_count(), 2);
	EXPECT_EQ(body->get_wheel(0), a);
	EXPECT_EQ(body->get_wheel(1), b);
	// The warning text is the same for a nested wheel and a registered one, so it cannot be used
	// to tell them apart.
	EXPECT_EQ(nested->get_configuration_warning(), a->get_configuration_warning());

	body->remove_child(a);
	ASSERT_EQ(body->get_wheel_count(), 1);
	EXPECT_EQ(body->get_wheel(0), b);
	body->add_child(a);
	EXPECT_EQ(body->get_wheel(1), a);

	// The frame comes from the transform at entry: down the Y axis, along the X axis.
	VehicleWheel *turned = make<VehicleWheel>("Turned");
	// Turned by 0.5 and scaled by 2: the expected direction and axle are the columns of the
	// unscaled rotation, so the scale must be normalised away. The mount keeps its full offset.
	turned->set_transform(Transform(Basis(Vector3(0, 0, 1), 0.5f).scaled(Vector3(2, 2, 2)), Vector3(0, 3, 0)));
	body->add_child(turned);
	EXPECT_TRUE(turned->get_local_direction().is_equal_approx(-Basis(Vector3(0, 0, 1), 0.5f).get_axis(1)));
	EXPECT_TRUE(turned->get_local_axle().is_equal_approx(Basis(Vector3(0, 0, 1), 0.5f).get_axis(0)));
	EXPECT_EQ(turned->get_local_mount(), Vector3(0, 3, 0));
	turned->set_transform(Transform());
	EXPECT_EQ(turned->get_local_mount(), Vector3(0, 3, 0));

	// A wheel scaled flat has no suspension direction at all.
	VehicleWheel *flat = make<VehicleWheel>("Flat");
	flat->set_transform(Transform(Basis().scaled(Vector3(1, 0, 1)), Vector3()));
	body->add_child(flat);
	// The Y column is zero here, and normalising it has to give a zero vector rather than a
	// division by zero.
	EXPECT_EQ(flat->get_local_direction(), Vector3());
}

// The body's setters push their value to the wheels at the moment of the call. Engine force goes
// to traction wheels, steering to steering wheels and the brake to both kinds. The body keeps its
// own copy, and nothing flows back from a wheel.
TEST_F(VehicleBodyTest, DriveSettersReachOnlyTheWheelsRegisteredAndChosen) {
	VehicleBody *body = vehicle();
	VehicleWheel *driven = wheel(body, Vector3(1, 0, -1));
	VehicleWheel *free_wheel = wheel(body, Vector3(1, 0, 1));
	driven->set_use_as_traction(true);
	free_wheel->set_use_as_steering(true);
	// Choosing a role copies nothing.
	body->set_engine_force(100);
	// Set on the wheel itself, this 7 survives because the wheel has no traction role for the
	// body's engine force to reach.
	free_wheel->set_engine_force(7);
	body->set_steering(0.25f);
	body->set_brake(1);
	EXPECT_EQ(driven->get_engine_force(), 100.0f);
	EXPECT_EQ(free_wheel->get_engine_force(), 7.0f);
	EXPECT_EQ(body->get_engine_force(), 100.0f);
	EXPECT_EQ(driven->get_steering(), 0.0f);
	EXPECT_EQ(free_wheel->get_steering(), 0.25f);
	EXPECT_EQ(driven->get_brake(), 1.0f);
	EXPECT_EQ(free_wheel->get_brake(), 1.0f);
	driven->set_engine_force(3);
	EXPECT_EQ(body->get_engine_force(), 100.0f);

	// A wheel that registers late starts with no brake and no engine force although the body holds
	// 1 and 100. It gets them when the body's setters are next called.
	VehicleWheel *late = wheel(body, Vector3(-1, 0, 1));
	EXPECT_EQ(late->get_brake(), 0.0f);
	late->set_use_as_traction(true);
	EXPECT_EQ(late->get_engine_force(), 0.0f);
}

TEST_F(VehicleBodyTest, ABadCallbackArgumentIsReportedTwiceAndStepsNothing) {
	VehicleBody *body = vehicle();
	VehicleWheel *w = wheel(body, Vector3(1, 0, 1));
	ReportCapture capture;
	body->_direct_state_changed(nullptr);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!state\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"!state\" is true.");
	// A new wheel's spring length is 0 and any step would change it to the rest length or a
	// measured one, so 0 shows that the wheel was not stepped.
	EXPECT_EQ(w->get_spring_length(), 0.0f);

	// Without wheels the body is a rigid body of mass 40 and says nothing.
	VehicleBody *bare = vehicle();
	ReportCapture quiet;
	bare->_direct_state_changed(&state);
	EXPECT_EQ(quiet.count(), 0u);
	EXPECT_TRUE(state.rays.asked.empty());
}

// With the default radius 0.5 and rest length 0.15 and the mount at y = 1, the ray starts at 1 +
// 0.5 = 1.5 and ends at 1 - (0.15 + 0.5) = 0.35. No answer is queued, so the ray misses, but it is
// logged all the same.
TEST_F(VehicleBodyTest, TheRayRunsFromOneRadiusAboveTheMountToTheEndOfTheRestLength) {
	VehicleBody *body = vehicle();
	// An arbitrary mask, chosen to differ from the default so that the ray is seen to use the
	// body's own.
	body->set_collision_mask(5);
	wheel(body, Vector3(1, 0, 2));
	step(body);
	ASSERT_EQ(state.rays.asked.size(), 1u);
	const ScriptedRays::Ray &ray = state.rays.asked[0];
	EXPECT_TRUE(ray.from.is_equal_approx(Vector3(1, 1.5f, 2)));
	EXPECT_TRUE(ray.to.is_equal_approx(Vector3(1, 1 - 0.65f, 2)));
	EXPECT_EQ(ray.mask, 5u);
	EXPECT_TRUE(ray.bodies);
	EXPECT_FALSE(ray.areas);
	EXPECT_FALSE(ray.pick);
	EXPECT_EQ(ray.exclusions, 1u); // the body itself
}

TEST_F(VehicleBodyTest, AMissRestsTheSpringAndTheSpinDecays) {
	VehicleBody *body = vehicle();
	VehicleWheel *w = wheel(body, Vector3(1, 0, 0));
	// Forward speed is needed for the contact to give the wheel a spin, which the second step then
	// lets run on.
	state.linear_velocity = Vector3(0, 0, 3);
	state.rays.hit(Vector3(1, 0.5f, 0), Vector3(0, 1, 0));
	step(body);
	ASSERT_TRUE(w->is_in_contact());
	const real_t spin = w->get_spin_step();
	EXPECT_GT(spin, 0.0f);

	// Drops the first step's impulses so that the count below covers the airborne step alone.
	state.impulses.clear();
	step(body); // misses
	EXPECT_FALSE(w->is_in_contact());
	EXPECT_EQ(w->get_spring_length(), w->get_suspension_rest_length());
	EXPECT_EQ(w->get_contact_factor(), 1.0f);
	EXPECT_EQ(w->get_suspension_speed(), 0.0f);
	EXPECT_EQ(w->get_contact_normal(), Vector3(0, 1, 0));
	EXPECT_EQ(w->get_suspension_force(), 0.0f);
	EXPECT_EQ(w->get_skidinfo(), 1.0f);
	// Only the suspension's zero impulse: no friction impulse for a wheel in the air.
	ASSERT_EQ(state.impulses.size(), 1u);
	EXPECT_EQ(state.impulses[0].second, Vector3());
	// The spin kept from the last contact turns the wheel on, then loses a hundredth.
	EXPECT_EQ(w->get_spin_step(), spin * 0.99f);
	// The rate is taken from the spin before the one per cent loss, so it uses `spin` and not the
	// new spin step. A spin of 0.1 rad in a step of 1/60 s is 6 rad/s, or about 57.3 turns a
	// minute. The mix of float and double follows the rounding that the exact comparison needs.
	EXPECT_EQ(w->get_rpm(), real_t(double((spin / (1.0f / 60.0f)) * 60.0f) / 6.283185307179586));
}

// The length comes from the hit's fraction of the ray, scaled by rest + radius, less the radius. A
// hit at y = 0.5 is 1.0 along a ray of 1.15, so 1.0 / 1.15 × 0.65 - 0.5 = 0.0652174. The result is
// then held within the travel around the rest length: a hit at the start gives -0.5, which a
// travel of 0.1 raises to 0.15 - 0.1 = 0.05.
TEST_F(VehicleBodyTest, SuspensionLengthsClampAndTheFactorFollowsTheNormal) {
	struct Case {
		const char *what;
		real_t travel;
		Vector3 hit; // in world space; the mount is at (0, 1, 0), radius 0.5, rest 0.15
		Vector3 normal;
		real_t spring_length;
		// One over the cosine between the contact normal and the up direction: 1 for a level
		// floor, 1 / 0.5 = 2 for the tilted one, and no more than 10.
		real_t contact_factor;
	};
	const Case cases[] = {
		{ "hit at the ray's end", 5.0f, Vector3(0, 1 - 0.65f, 0), Vector3(0, 1, 0), 0.15f, 1.0f },
		{ "hit at the start, lower clamp", 0.1f, Vector3(0, 1.5f, 0), Vector3(0, 1, 0), 0.05f, 1.0f },
		{ "hit at the start, default travel", 5.0f, Vector3(0, 1.5f, 0), Vector3(0, 1, 0), -0.5f, 1.0f },
		{ "normal at right angles", 5.0f, Vector3(0, 0.5f, 0), Vector3(1, 0, 0), 0.0652174f, 10.0f },
		{ "tilted normal", 5.0f, Vector3(0, 0.5f, 0), Vector3(0, 0.5f, 0.8660254f), 0.0652174f, 2.0f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		VehicleBody *body = vehicle();
		VehicleWheel *w = wheel(body, Vector3());
		w->set_suspension_travel(c.travel);
		state.rays.hit(c.hit, c.normal);
		step(body);
		EXPECT_TRUE(w->is_in_contact());
		EXPECT_NEAR(w->get_spring_length(), c.spring_length, 1e-5f);
		EXPECT_NEAR(w->get_contact_factor(), c.contact_factor, 1e-5f);
		// At right angles the cosine is 0 and its reciprocal has no finite value, so the factor
		// stops at 10 and the suspension speed is taken as 0.
		if (c.contact_factor == 10.0f) {
			EXPECT_EQ(w->get_suspension_speed(), 0.0f);
		}
		root->remove_child(body);
		free_object(body);
	}
}

TEST_F(VehicleBodyTest, TheSuspensionForceScalesWithMassAndNeverPulls) {
	real_t forces[2];
	for (int i = 0; i < 2; i++) {
		VehicleBody *body = vehicle();
		// Masses 40 and 80. The state's inverse mass stays 1/40 in both passes, so the doubled
		// force can come from nothing but the node's mass.
		body->set_mass(40.0f * (i + 1));
		VehicleWheel *w = wheel(body, Vector3());
		// The first pass's impulse has changed this velocity; left in place, it would add damping
		// to the second pass and spoil the ratio.
		state.linear_velocity = Vector3();
		state.rays.hit(Vector3(0, 0.45f, 0), Vector3(0, 1, 0)); // compressed by 0.1
		step(body);
		forces[i] = w->get_suspension_force();
		root->remove_child(body);
		free_object(body);
	}
	EXPECT_GT(forces[0], 0.0f);
	EXPECT_FLOAT_EQ(forces[1], 2 * forces[0]);

	// Nearly at rest length and extending fast: the damper would pull, the force is 0.
	VehicleBody *body = vehicle();
	VehicleWheel *w = wheel(body, Vector3());
	state.linear_velocity = Vector3(0, 5, 0);
	// The hit is 1.14 along the ray of 1.15, which gives a length of about 0.1443 against a rest
	// length of 0.15. So little compression cannot outweigh the damping at 5 m/s, and the sum is
	// cut off at 0.
	state.rays.hit(Vector3(0, 0.36f, 0), Vector3(0, 1, 0));
	step(body);
	EXPECT_EQ(w->get_suspension_speed(), 5.0f);
	EXPECT_EQ(w->get_suspension_force(), 0.0f);
}

// Each step poses the node before it casts the ray, so the node shows the spring length and spin
// angle left by the step before, while the steering angle is already the new one.
TEST_F(VehicleBodyTest, TheNodeRidesAtThePreviousLengthAndSteersAfterItSpins) {
	VehicleBody *body = vehicle();
	VehicleWheel *w = wheel(body, Vector3(1, 0, 0));
	w->set_use_as_steering(true);
	state.rays.hit(Vector3(1, 0.6f, 0), Vector3(0, 1, 0));
	state.rays.hit(Vector3(1, 0.6f, 0), Vector3(0, 1, 0));
	step(body);
	// A new wheel's length is 0: after the first step it sits at its mount.
	EXPECT_TRUE(w->get_transform().origin.is_equal_approx(Vector3(1, 0, 0)));
	// Must be read before the second step, which poses the node by this length and then measures a
	// new one.
	const real_t length = w->get_spring_length();
	body->set_steering(0.5f);
	step(body);
	EXPECT_TRUE(w->get_transform().origin.is_equal_approx(Vector3(1, -length, 0)));
	// Columns right (the axle), up, and up × right.
	Basis frame;
	frame.set_axis(0, Vector3(1, 0, 0));
	frame.set_axis(1, Vector3(0, 1, 0));
	frame.set_axis(2, Vector3(0, 0, -1));
	// The spin step is added to the angle and afterwards reduced to 0.99 of itself. Dividing by
	// 0.99 restores the amount added, and subtracting that gives the angle the second step posed
	// the node with.
	const real_t previous_angle = w->get_spin_angle() - w->get_spin_step() / 0.99f;
	// Read from right to left: the rest frame is spun about the axle first and then steered about
	// the up axis. Swapping the two rotations would spin the wheel about an axle that has not been
	// steered.
	const Basis expected = Basis(Vector3(0, 1, 0), 0.5f) * Basis(Vector3(1, 0, 0), previous_angle) * frame;
	EXPECT_TRUE(w->get_transform().basis.is_equal_approx(expected));
}

TEST_F(VehicleBodyTest, BrakesClampEnginesIgnoreThemAndAnUnloadedTyreSkids) {
	// Rolling forward at 2 m/s on a floor, one wheel under the centre of mass.
	auto run = [&](real_t p_engine, real_t p_brake, real_t p_rise, VehicleWheel **r_wheel) {
		VehicleBody *body = vehicle();
		VehicleWheel *w = wheel(body, Vector3());
		w->set_engine_force(p_engine);
		w->set_brake(p_brake);
		// Velocities and logged impulses carry over from the previous run, so they are set afresh;
		// otherwise the braked runs would start at another speed and the counts would add up.
		state.linear_velocity = Vector3(0, p_rise, 2);
		state.angular_velocity = Vector3();
		state.impulses.clear();
		state.rays.hit(Vector3(0, 0.45f, 0), Vector3(0, 1, 0));
		step(body);
		*r_wheel = w;
		return body;
	};
	VehicleWheel *w = nullptr;
	// Free rolling: only the suspension impulse.
	run(0, 0, 0, &w);
	// With no side slip, engine force or brake there is nothing for the tyre to do, and no
	// friction impulse is applied at all, not even a zero one.
	EXPECT_EQ(state.impulses.size(), 1u);
	// Braked: the stopping impulse (-Z) clamped to the brake.
	run(0, 0.3f, 0, &w);
	ASSERT_EQ(state.impulses.size(), 2u);
	// The brake is a limit on the impulse of one step and is not multiplied by the step time.
	// Stopping the car from 2 m/s would take far more than 0.3, so the limit is reached.
	EXPECT_NEAR(state.impulses[1].second.z, -0.3f, 1e-6f);
	EXPECT_NEAR(state.impulses[1].second.x, 0.0f, 1e-6f);
	EXPECT_EQ(w->get_skidinfo(), 1.0f);
	// Driven and braked: the brake is ignored; the impulse drives towards +Z.
	run(10, 0.3f, 0, &w);
	ASSERT_EQ(state.impulses.size(), 2u);
	// The engine value is a force, so a step of 1/60 s turns 10 into an impulse of about 0.1667. A
	// brake acting as well would have made it smaller or negative.
	EXPECT_NEAR(state.impulses[1].second.z, 10.0f / 60.0f, 1e-6f);
	// Extending fast: no load, no grip.
	run(10, 0, 5, &w);
	EXPECT_EQ(w->get_suspension_force(), 0.0f);
	// Grip grows with the suspension force, so at zero load any drive is beyond the limit and the
	// skid value falls to 0, where 1 means full grip.
	EXPECT_EQ(w->get_skidinfo(), 0.0f);
}

TEST_F(VehicleBodyTest, SideSlipIsCancelledTowardsTheGroundsVelocity) {
	VehicleBody *body = vehicle();
	VehicleWheel *w = wheel(body, Vector3());
	RigidBody *ground = make<RigidBody>("Ground", root);
	state.linear_velocity = Vector3(1, 0, 0);
	state.rays.hit(Vector3(0, 0.45f, 0), Vector3(0, 1, 0), ground);
	step(body);
	ASSERT_EQ(state.impulses.size(), 2u);
	// Sliding right: the side impulse pushes left, damped by min(0.2, step / 0.1).
	const real_t mass_term = real_t(1.0 / (1.0 / 40.0 + 1.0));
	// The mass term is one over the summed inverse masses, 1 / 1.025 ≈ 0.9756. The damping is
	// min(0.2, (1/60) / 0.1) ≈ 0.1667, so a slip of 1 m/s gives about -0.1626 in this step; the
	// slip fades over several steps instead of stopping at once.
	EXPECT_NEAR(state.impulses[1].second.x, -0.1666667f * mass_term, 1e-5f);
	EXPECT_EQ(w->get_ground_body_id(), ground->get_instance_id());

	// A ground moving with the car: no relative slip, no side impulse.
	ground->set_linear_velocity(Vector3(1, 0, 0));
	state.impulses.clear();
	// The previous step's side impulse slowed the car, so its speed is put back to equal the
	// ground's exactly.
	state.linear_velocity = Vector3(1, 0, 0);
	state.angular_velocity = Vector3();
	state.rays.hit(Vector3(0, 0.45f, 0), Vector3(0, 1, 0), ground);
	step(body);
	EXPECT_EQ(state.impulses.size(), 1u);

	// A ground freed between two steps is no ground: the step runs on.
	root->remove_child(ground);
	free_object(ground);
	// The wheel comes into this step having last touched an object that no longer exists, and the
	// new hit names no collider.
	state.rays.hit(Vector3(0, 0.45f, 0), Vector3(0, 1, 0));
	step(body);
	EXPECT_TRUE(w->is_in_contact());
}

// Sends a float as the integer of its 32 bits, so no decimal rounding gets between the two sides:
// 1.0f becomes 1065353216. memcpy reads the bits without breaking the aliasing rules.
std::string bits(float p_value) {
	uint32_t u;
	memcpy(&u, &p_value, 4);
	return std::to_string(u);
}
std::string bits(const Vector3 &p_v) {
	return "[" + bits(p_v.x) + "," + bits(p_v.y) + "," + bits(p_v.z) + "]";
}
std::string bits(const Basis &p_b) {
	return "[" + bits(p_b.elements[0]) + "," + bits(p_b.elements[1]) + "," + bits(p_b.elements[2]) + "]";
}

// Runs one step in C++, then hands its inputs and results to a Python script that works the step
// out again. The two cases take the brake path and the path beyond the grip limit.
TEST_F(VehicleBodyTest, OneWheelsStepMatchesAFloat32Recomputation) {
	struct Case {
		const char *name;
		real_t engine;
		real_t brake;
		real_t slip;
		Vector3 velocity;
	};
	const Case cases[] = {
		{ "braking while sliding sideways", 0, 0.4f, 10.5f, Vector3(0.7f, -0.3f, 2.5f) },
		{ "driven over the grip limit", 300, 0, 0.05f, Vector3(1.5f, 0.2f, -1.0f) },
	};
	// Read from the source tree at run time. If the file cannot be opened the script is empty, and
	// the check for "ok" below fails rather than passing unnoticed.
	std::ifstream file(std::string(ZARVO_SOURCE_DIR) + "/tests/scene/3d/vehicle_step_reference.py");
	std::stringstream script;
	script << file.rdbuf();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		VehicleBody *body = vehicle();
		VehicleWheel *w = wheel(body, Vector3(0.9f, -0.1f, 1.3f));
		w->set_use_as_steering(true);
		w->set_engine_force(c.engine);
		w->set_brake(c.brake);
		w->set_friction_slip(c.slip);
		w->set_suspension_travel(0.2f);
		body->set_steering(0.3f);
		// A tilted body, an off-centre mount and an inertia with off-diagonal terms make mixed-up
		// axes or spaces change the numbers, which an upright body could hide.
		state.transform = Transform(Basis(Vector3(0.2f, 1, 0.1f).normalized(), 0.4f), Vector3(3, 1.2f, -2));
		state.inverse_inertia = Basis(Vector3(0.3f, 0.1f, 0.0f), Vector3(0.1f, 0.2f, 0.05f), Vector3(0, 0.05f, 0.4f));
		state.linear_velocity = c.velocity;
		state.angular_velocity = Vector3(0.2f, -0.5f, 0.1f);
		// A first step poses the wheel; the logged one starts from the state after it.
		state.rays.miss();
		step(body);
		state.impulses.clear();
		// The velocities are saved before the logged step because its impulses change them, and
		// the script needs the values the step began with.
		const Vector3 lv = state.linear_velocity;
		const Vector3 av = state.angular_velocity;
		// Chosen in the body's space, below the mount and slightly off it, then taken to world
		// space as a real ray result would be.
		const Vector3 hit = state.transform.xform(Vector3(0.95f, -0.62f, 1.25f));
		const Vector3 normal = Vector3(0.05f, 1, -0.1f).normalized();
		state.rays.hit(hit, normal);
		step(body);
		ASSERT_TRUE(w->is_in_contact());
		std::string impulses;
		for (const auto &i : state.impulses) {
			// Position and impulse as one list of six.
			impulses += std::string(impulses.empty() ? "[" : ",[") + bits(i.first.x) + "," + bits(i.first.y) + "," +
					bits(i.first.z) + "," + bits(i.second.x) + "," + bits(i.second.y) + "," + bits(i.second.z) + "]";
		}
		// Can be read after the step, since the scripted state changes velocities and leaves its
		// transform alone.
		const Transform &t = state.transform;
		std::ostringstream json;
		// The inputs come first and the results of the C++ step go under "out". A field added or
		// renamed here must be changed in the script as well. The travel is passed in centimetres,
		// so the 0.2 set above is sent as about 20.
		json << "{\"basis\":" << bits(t.basis) << ",\"origin\":" << bits(t.origin) << ",\"linear_velocity\":" << bits(lv)
			 << ",\"angular_velocity\":" << bits(av) << ",\"inverse_inertia\":" << bits(state.inverse_inertia)
			 << ",\"inverse_mass\":" << bits(state.inverse_mass) << ",\"mass\":" << bits(body->get_mass())
			 << ",\"step\":" << bits(1.0f / 60.0f) << ",\"wheel\":{\"rest\":" << bits(w->get_suspension_rest_length())
			 << ",\"radius\":" << bits(w->get_radius()) << ",\"travel_cm\":" << bits(real_t(w->get("suspension_travel")) / 0.01f)
			 << ",\"stiffness\":" << bits(w->get_suspension_stiffness()) << ",\"compression\":"
			 << bits(w->get_damping_compression()) << ",\"relaxation\":" << bits(w->get_damping_relaxation())
			 << ",\"max_force\":" << bits(w->get_suspension_max_force()) << ",\"roll\":" << bits(w->get_roll_influence())
			 << ",\"engine\":" << bits(w->get_engine_force()) << ",\"brake\":" << bits(w->get_brake())
			 << ",\"slip\":" << bits(w->get_friction_slip()) << "},\"local_mount\":" << bits(w->get_local_mount())
			 << ",\"local_direction\":" << bits(w->get_local_direction()) << ",\"hit_position\":" << bits(hit)
			 << ",\"hit_normal\":" << bits(normal) << ",\"pose_axle\":" << bits(w->get_simulated_transform().basis.get_axis(0))
			 << ",\"out\":{\"spring_length\":[" << bits(w->get_spring_length()) << "],\"contact_factor\":["
			 << bits(w->get_contact_factor()) << "],\"suspension_speed\":[" << bits(w->get_suspension_speed())
			 << "],\"suspension_force\":[" << bits(w->get_suspension_force()) << "],\"skid\":[" << bits(w->get_skidinfo())
			 << "],\"impulses\":[" << impulses << "]}}";
		std::string out;
		ASSERT_TRUE(run_python(script.str(), json.str(), out)) << "the check needs Debian's python3-numpy";
		EXPECT_EQ(out, "ok\n");
		if (c.engine != 0) {
			EXPECT_LT(w->get_skidinfo(), 1.0f); // the case reaches the sliding pass
		}
		// One for the suspension, one along the wheel's heading for brake or engine, and one
		// sideways against the slip.
		EXPECT_EQ(state.impulses.size(), 3u);
		root->remove_child(body);
		free_object(body);
	}
}

// Whole vehicles on the built-in server.
class VehicleOnServerTest : public PhysicsNodeFixture {
protected:
	void SetUp() override {
		PhysicsNodeFixture::SetUp();
		// The tests of this fixture check where bodies and wheels end up and read no server
		// commands.
		physics->recording = false;
		StaticBody *floor = make<StaticBody>("Floor", root);
		CollisionShape *floor_shape = make<CollisionShape>("Shape", floor);
		Ref<BoxShape> box;
		box.create_new();
		box->set_extents(Vector3(200, 0.5f, 200));
		floor_shape->set_shape(box);
		// The box is 0.5 high on either side of its centre, so lowering it by 0.5 puts the floor's
		// surface at y = 0.
		floor->set_transform(Transform(Basis(), Vector3(0, -0.5f, 0)));
	}
	// A 2 × 0.5 × 4 chassis at height 1 with four wheels at its corners.
	VehicleBody *car(VehicleWheel *r_wheels[4]) {
		VehicleBody *body = make<VehicleBody>("Car");
		CollisionShape *shape = make<CollisionShape>("Shape", body);
		Ref<BoxShape> box;
		box.create_new();
		box->set_extents(Vector3(1, 0.25f, 2));
		shape->set_shape(box);
		body->set_transform(Transform(Basis(), Vector3(0, 1, 0)));
		// The mounts start at world height 1 - 0.2 = 0.8, and a wheel reaches 0.3 + 0.4 = 0.7
		// below that, to 0.1. The car therefore begins just clear of the floor and drops onto its
		// springs. Front is +Z.
		const Vector3 mounts[4] = { Vector3(1, -0.2f, 1.5f), Vector3(-1, -0.2f, 1.5f), Vector3(1, -0.2f, -1.5f),
			Vector3(-1, -0.2f, -1.5f) };
		for (int i = 0; i < 4; i++) {
			VehicleWheel *w = make<VehicleWheel>(i < 2 ? "Front" : "Rear");
			w->set_transform(Transform(Basis(), mounts[i]));
			w->set_radius(0.4f);
			w->set_suspension_rest_length(0.3f);
			w->set_suspension_stiffness(40);
			w->set_use_as_traction(i >= 2);
			w->set_use_as_steering(i < 2);
			body->add_child(w);
			r_wheels[i] = w;
		}
		// The body enters the tree last, with its wheels fully set up, so their mounts are right
		// when they register. The collision shape is a child as well but does not count as a
		// wheel.
		root->add_child(body);
		return body;
	}
};

TEST_F(VehicleOnServerTest, FourWheelsSettleOnTheFloorAndRearDriveMovesForward) {
	VehicleWheel *wheels[4];
	VehicleBody *body = car(wheels);
	for (int i = 0; i < 120; i++) {
		frame();
	}
	for (VehicleWheel *w : wheels) {
		EXPECT_TRUE(w->is_in_contact());
	}
	EXPECT_LT(body->get_linear_velocity().length(), 0.05f);
	// A chassis lying on the floor would have its centre at 0.25, its half height, so anything
	// above 0.3 means that the wheels carry it.
	EXPECT_GT(body->get_global_transform().origin.y, 0.3f);

	// A body asleep gets no step callback, so no wheel could drive it.
	body->set_sleeping(false);
	// Waking the body is not enough by itself, as it could fall asleep again before the drive has
	// moved it.
	body->set_can_sleep(false);
	body->set_engine_force(50);
	for (int i = 0; i < 60; i++) {
		frame();
	}
	const real_t driven_speed = body->get_linear_velocity().z;
	// Two driven wheels of 50 on 40 kg: at most 2.5 m/s after a second, less what rolling
	// and the suspension take.
	EXPECT_GT(driven_speed, 2.0f);
	EXPECT_LE(driven_speed, 2.5f);
	EXPECT_GT(body->get_global_transform().origin.z, 0.0f);
	EXPECT_GT(wheels[2]->get_rpm(), 0.0f);

	// The engine force has to go to 0 first, because a wheel with engine force ignores its brake.
	body->set_engine_force(0);
	body->set_brake(1);
	for (int i = 0; i < 30; i++) {
		frame();
	}
	// Four wheels with a brake of 1 can take at most 4 / 40 = 0.1 m/s off in a step, so 30 steps
	// are ample for a clear drop in speed.
	EXPECT_LT(body->get_linear_velocity().z, driven_speed);
}

// The holder is added under a car already in the tree, so the nested wheel is in the tree too;
// what it lacks is the body as its direct parent. It is not registered, so the body's step casts
// no ray for it and its contact flag stays false.
TEST_F(VehicleOnServerTest, AGrandchildWheelNeverTouches) {
	VehicleWheel *wheels[4];
	VehicleBody *body = car(wheels);
	Spatial *holder = make<Spatial>("Holder", body);
	VehicleWheel *nested = make<VehicleWheel>("Nested", holder);
	for (int i = 0; i < 30; i++) {
		frame();
	}
	EXPECT_FALSE(nested->is_in_contact());
	EXPECT_EQ(body->get_wheel_count(), 4);
}

} // namespace
