/*
 * Steps bodies through the physics server and checks the motion, mass data, gravity, damping and
 * error reports that result. Server calls set up a body, run() advances the simulation, and the
 * tests read back either the public state or, through record(), the BodySW behind the handle. Mass
 * data and area effects are read after a step, so a run(1) stands between such an edit and its
 * check. A body that has just entered a space skips one force integration, so cases about gravity
 * take a further step first. The falling and kinematic case sends its inputs to a numpy script and
 * compares bit patterns, while later cases compare with values worked out in the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "servers/physics/area_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/core/python_runner.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"
#include "tests/test_utils.h"

namespace {

// Copies the float's bytes into an integer, so a value passes through text exactly and two results
// match only if they are the same float. Copying with memcpy also avoids the undefined behaviour
// of reading a float through an integer pointer.
uint32_t bits(float p_value) {
	uint32_t b;
	memcpy(&b, &p_value, sizeof(b));
	return b;
}

bool numpy_available() {
	// The shell prints the exit status of the import, so the first character read is '0' on
	// success, while a failure prints something like 1, or 127 when the interpreter is absent.
	FILE *probe = popen("/usr/bin/python3 -c 'import numpy' 2>/dev/null; echo $?", "r");
	if (!probe) {
		return false;
	}
	// Zeroed so that the buffer is a valid string whatever is read; a failed fgets makes the
	// result false before the character is looked at.
	char line[16] = {};
	const bool ok = fgets(line, sizeof(line), probe) && line[0] == '0';
	pclose(probe);
	return ok;
}

// Areas made outside the server, each with a handle of its own so that a body tells
// them apart.
struct LooseAreas {
	RID_Owner<AreaSW> owner;
	std::vector<AreaSW *> areas;
	// Returns an area that this struct keeps owning. The caller may lend it to a body but must
	// take it back before the struct is destroyed.
	AreaSW *make(PhysicsServer::AreaSpaceOverrideMode p_mode, int p_priority, const Vector3 &p_gravity) {
		AreaSW *area = new_object<AreaSW>();
		area->set_self(owner.make_rid(area));
		area->set_space_override_mode(p_mode);
		area->set_priority(p_priority);
		// With a strength of 1 the gravity vector is itself the acceleration, so the expected sums
		// can be read straight from the vectors passed in.
		area->set_param(PhysicsServer::AREA_PARAM_GRAVITY, 1.0);
		area->set_param(PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, p_gravity);
		// Zero damping keeps an area from changing the body's damping totals unless a test sets a
		// value afterwards.
		area->set_param(PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0);
		area->set_param(PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0);
		areas.push_back(area);
		return area;
	}
	~LooseAreas() {
		for (AreaSW *area : areas) {
			// The handle is read from the area, so it has to be released before the object is. The
			// owner member is still alive here because members are destroyed after the destructor
			// body.
			owner.free(area->get_self());
			free_object(area);
		}
	}
};

} // namespace

// The first steps of a falling sphere, and of a kinematic body following targets,
// recomputed in 32-bit floats by numpy from the integration formulas.
// The integration cases, on the server fixture.
class PhysicsServer3DIntegrationTest : public PhysicsServer3DTest {};

// The script repeats the mass, start position, start velocity, space damping and gravity point as
// literals, and its loops repeat the step counts. A change to one of these here needs the same
// change there, or the rows differ.
TEST_F(PhysicsServer3DIntegrationTest, FallingAndKinematicStepsMatchAFloat32Recomputation) {
	if (!numpy_available()) {
		GTEST_SKIP() << "python3-numpy is not installed";
	}
	struct Case {
		const char *name;
		float body_damp;
		float gravity_scale;
		bool point;
		float distance_scale;
	};
	// A negative body damping means the space's 0.3 is used, giving a factor of about 1 - 0.3/60 =
	// 0.995 a step; zero or more replaces it. A distance scale of 0 gives point gravity of
	// constant strength.
	const Case cases[] = { { "plain", 0, 1, false, 0 }, { "damped", -1, 1, false, 0 }, { "scaled", 0, 0.37f, false, 0 },
		{ "point", -1, 1, true, 0 }, { "point_falloff", 0, 1, true, 0.25f } };
	const int steps = 6;
	std::ostringstream in;
	std::ostringstream engine;
	for (const Case &c : cases) {
		RID space = make_space();
		// The space handle also addresses the space's default area, so these area parameters act
		// on bodies that no other area covers.
		server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.3);
		if (c.point) {
			server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, true);
			server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(1.5f, -20, 0.25f));
			// With a scale of 0.25 the strength is divided by (distance * 0.25 + 1) squared. From
			// the start position the point is about 22.06 away, so the divisor is about 6.51
			// squared and the pull about 0.23.
			server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, c.distance_scale);
		}
		RID sphere = make_sphere(0.5f);
		RID body = make_body(space, sphere);
		server->body_set_param(body, PhysicsServer::BODY_PARAM_MASS, 3);
		server->body_set_param(body, PhysicsServer::BODY_PARAM_LINEAR_DAMP, c.body_damp);
		server->body_set_param(body, PhysicsServer::BODY_PARAM_GRAVITY_SCALE, c.gravity_scale);
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0.5f, 2, -1)));
		server->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(0.7f, 1.1f, 0));
		in << "fall " << c.body_damp << " " << c.gravity_scale << " " << int(c.point) << " " << c.distance_scale << "\n";
		// Position and velocity are recorded after each single step, so a rounding difference
		// shows in the step where it arises.
		for (int i = 0; i < steps; i++) {
			run(1);
			const Vector3 o = transform(body).origin;
			const Vector3 v = velocity(body);
			engine << bits(o.x) << " " << bits(o.y) << " " << bits(o.z) << " " << bits(v.x) << " " << bits(v.y) << " " << bits(v.z) << " ";
		}
		// One line per case, in the order the inputs were written; the comparison pairs lines by
		// position alone.
		engine << "\n";
		server->free_rid(body);
		server->free_rid(sphere);
		server->free_rid(space);
	}
	{
		RID space = make_space();
		RID body = make_body(space, RID(), PhysicsServer::BODY_MODE_KINEMATIC);
		server->body_set_max_contacts_reported(body, 1);
		const Vector3 targets[] = { Vector3(1, 2, 3), Vector3(1.25f, 1.9f, 3.5f), Vector3(-0.75f, 1.9f, 3.5f),
			Vector3(-0.7f, 2.3f, 3) };
		in << "kinematic";
		for (const Vector3 &t : targets) {
			in << " " << bits(t.x) << " " << bits(t.y) << " " << bits(t.z);
		}
		in << "\n";
		// The first transform of a kinematic body places it at once, so this sets the start. Those
		// in the loop are targets reached by the next step.
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), targets[0]));
		// Each step should land exactly on its target with velocity (target - previous) / step.
		// From the first to the second target x moves 0.25, which at a sixtieth of a second is a
		// speed of about 15.
		for (int i = 1; i < 4; i++) {
			server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), targets[i]));
			run(1);
			const Vector3 o = transform(body).origin;
			const Vector3 v = velocity(body);
			engine << bits(o.x) << " " << bits(o.y) << " " << bits(o.z) << " " << bits(v.x) << " " << bits(v.y) << " " << bits(v.z) << " ";
		}
		engine << "\n";
		server->free_rid(body);
		server->free_rid(space);
	}
	in << "step " << bits(STEP) << "\n";

	// Reads the input lines, finds the step length wherever it stands, and prints one row of bit
	// patterns for each fall or kinematic line. Each product, sum and root is rounded to 32 bits
	// separately, because a longer intermediate could change the last bit. Velocity is damped
	// first, then gains force * inverse mass * step, and the position moves by the new velocity;
	// another order would give other bits.
	const std::string script = R"PY(
import sys
import numpy as np
f = np.float32
def fb(b): return np.array([int(b)], dtype=np.uint32).view(np.float32)[0]
def vb(v): return " ".join(str(np.array([c], dtype=np.float32).view(np.uint32)[0]) for c in v)
lines = [l.split() for l in sys.stdin if l.strip()]
step = fb([l for l in lines if l[0] == "step"][0][1])
G = f(9.80665)
def length(v): return f(np.sqrt(f(f(f(v[0] * v[0]) + f(v[1] * v[1])) + f(v[2] * v[2]))))
def normalized(v):
    l = f(f(f(v[0] * v[0]) + f(v[1] * v[1])) + f(v[2] * v[2]))
    if l == 0: return np.zeros(3, dtype=np.float32)
    l = f(np.sqrt(l))
    return np.array([v[0] / l, v[1] / l, v[2] / l], dtype=np.float32)
out = []
for l in lines:
    if l[0] == "fall":
        body_damp, scale, point, dscale = f(l[1]), f(l[2]), int(l[3]), f(l[4])
        mass = f(3); inv_mass = f(f(1) / mass)
        o = np.array([0.5, 2, -1], dtype=np.float32)
        v = np.array([0.7, 1.1, 0], dtype=np.float32)
        res = []
        for i in range(6):
            if i > 0:  # the first step after entering a space integrates no forces
                if point:
                    d = (np.array([1.5, -20, 0.25], dtype=np.float32) - o).astype(np.float32)
                    if dscale > 0:
                        fo = f(f(length(d) * dscale) + f(1))
                        g = (normalized(d) * f(G / f(fo * fo))).astype(np.float32)
                    else:
                        g = (normalized(d) * G).astype(np.float32)
                else:
                    g = (np.array([0, -1, 0], dtype=np.float32) * G).astype(np.float32)
                damp = f(0.3) if body_damp < 0 else body_damp
                g = (g * scale).astype(np.float32)
                force = (g * mass).astype(np.float32)
                ld = max(f(f(1) - f(step * damp)), f(0))
                v = (v * ld).astype(np.float32)
                v = (v + ((force * inv_mass).astype(np.float32) * step).astype(np.float32)).astype(np.float32)
            o = (o + (v * step).astype(np.float32)).astype(np.float32)
            res.append(vb(o) + " " + vb(v))
        out.append(" ".join(res))
    elif l[0] == "kinematic":
        t = [np.array([fb(l[1 + 3 * k]), fb(l[2 + 3 * k]), fb(l[3 + 3 * k])], dtype=np.float32) for k in range(4)]
        res = []
        for k in range(1, 4):
            motion = (t[k] - t[k - 1]).astype(np.float32)
            v = (motion / step).astype(np.float32)
            res.append(vb(t[k]) + " " + vb(v))
        out.append(" ".join(res))
print("\n".join(out))
)PY";
	std::string out;
	ASSERT_TRUE(run_python(script, in.str(), out));
	std::istringstream expected(out);
	std::istringstream actual(engine.str());
	std::string expected_line, actual_line;
	int row = 0;
	while (std::getline(actual, actual_line)) {
		ASSERT_TRUE(std::getline(expected, expected_line)) << row;
		// The engine rows end with a space after the last number while the script joins without
		// one, so the tail is trimmed before the texts are compared.
		while (!actual_line.empty() && actual_line.back() == ' ') {
			actual_line.pop_back();
		}
		// Rows 0 to 4 are the falling cases and row 5 is the kinematic one, so the test on row
		// keeps the index inside the table.
		EXPECT_EQ(actual_line, expected_line) << (row < 5 ? cases[row].name : "kinematic");
		row++;
	}
	// Five falls and one kinematic row; this also fails if the loop had nothing to compare.
	EXPECT_EQ(row, 6);
}

TEST_F(PhysicsServer3DIntegrationTest, AnImpulseChangesMomentumByItselfAndAFreeSpinKeepsSpinning) {
	RID space = make_space();
	// Without gravity or damping the impulse is the sole source of momentum, so it can be compared
	// directly.
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0);
	RID box = make_box(Vector3(0.5f, 1, 1.5f));
	RID body = make_body(space, box);
	server->body_set_param(body, PhysicsServer::BODY_PARAM_MASS, 4);
	server->body_set_param(body, PhysicsServer::BODY_PARAM_LINEAR_DAMP, 0);
	run(1); // The mass update.
	const Vector3 j(2, -1, 0.5f);
	const Vector3 at(0.25f, 0.5f, -1);
	// The offset comes before the impulse in the argument list. With mass 4 the velocity should
	// become (0.5, -0.25, 0.125).
	server->body_apply_impulse(body, at, j);
	BodySW *b = record(body);
	const Vector3 momentum = velocity(body) * 4;
	EXPECT_NEAR(momentum.x, j.x, 1e-6);
	EXPECT_NEAR(momentum.y, j.y, 1e-6);
	EXPECT_NEAR(momentum.z, j.z, 1e-6);
	// Angular momentum: the box's inertia times the angular velocity is r × j.
	const Vector3 w = server->body_get_state(body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY);
	// No step has run since the impulse, so this tensor still belongs to the orientation in which
	// the spin was given. The expected r × j is (-0.75, -2.125, -1.25).
	const Basis inertia = b->get_inv_inertia_tensor().inverse();
	const Vector3 angular_momentum = inertia.xform(w);
	const Vector3 expected = at.cross(j);
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(angular_momentum[i], expected[i], 1e-5) << i;
	}

	// A sphere spinning freely keeps its spin and its centre.
	RID sphere = make_sphere(1);
	RID spinner = make_body(space, sphere);
	server->body_set_param(spinner, PhysicsServer::BODY_PARAM_LINEAR_DAMP, 0);
	server->body_set_state(spinner, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 3, 0));
	// Both bodies sit near the origin and would collide, which would disturb the spin, so the box
	// is moved far away. Its speed of less than 1 cannot bring it back within one second.
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 0, 50)));
	run(60);
	const Vector3 spin = server->body_get_state(spinner, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY);
	// Exact equality holds because nothing applies torque or damping; a tolerance would hide slow
	// drift.
	EXPECT_EQ(spin, Vector3(0, 3, 0));
	const Transform t = transform(spinner);
	EXPECT_NEAR(t.origin.length(), 0, 1e-6);
	// A turn of 3 radians in 60 steps of a sixtieth, orthonormal throughout. The first step
	// after entering the space turns too: only forces are skipped.
	EXPECT_NEAR(t.basis.get_euler().y, 3.0f, 2e-4);
	EXPECT_NEAR(t.basis.determinant(), 1.0f, 1e-5);
	for (RID rid : { body, spinner, box, sphere, space }) {
		server->free_rid(rid);
	}
}

TEST_F(PhysicsServer3DIntegrationTest, MassCentreIsAreaWeightedAndInertiaAddsTheParallelAxisTerm) {
	RID space = make_space();
	// The vectors are half extents, so this box has sides of 1 and the next one sides of 2.
	RID small = make_box(Vector3(0.5f, 0.5f, 0.5f));
	RID large = make_box(Vector3(1, 1, 1));
	RID body = make_body(space);
	server->body_set_param(body, PhysicsServer::BODY_PARAM_MASS, 2);
	server->body_add_shape(body, small, Transform(Basis(), Vector3(-3, 0, 0)));
	// The final argument adds the shape disabled. The centre is then (-3 + 24) / 9 = 2.333,
	// although just one shape is enabled.
	server->body_add_shape(body, large, Transform(Basis(), Vector3(3, 0, 0)), true);
	run(1);
	BodySW *b = record(body);
	// A box's area is its bounding volume, 1 and 8: the disabled shape still weighs in
	// the centre.
	EXPECT_NEAR(b->get_local_center_of_mass().x, (-3 * 1 + 3 * 8) / 9.0f, 1e-5);
	// Only the enabled small box adds inertia: its own moments plus m·d² about y and z.
	const float m = 2 * 1.0f / 9.0f;
	// The offset is -3 - 2.333 = -5.333 and the small box's share of the mass is 2/9, so m·d² is
	// about 6.32 against a moment of 0.037 of its own.
	const float d = -3 - b->get_local_center_of_mass().x;
	// A cube of side 1 has m/6 about every axis; the offset along x adds m·d² about y and z.
	const float box_moment = m / 6.0f;
	const Vector3 inverse = b->get_inv_inertia();
	// The order of the principal axes is not part of what is tested, so the values are sorted. The
	// largest inverse, 27, belongs to the x axis, which has the smallest moment; the other two are
	// about 0.157.
	float sorted_inverse[] = { inverse.x, inverse.y, inverse.z };
	std::sort(sorted_inverse, sorted_inverse + 3);
	EXPECT_NEAR(sorted_inverse[2], 1 / box_moment, 1e-3);
	EXPECT_NEAR(sorted_inverse[0], 1 / (box_moment + m * d * d), 1e-4);
	EXPECT_NEAR(sorted_inverse[1], 1 / (box_moment + m * d * d), 1e-4);

	// No enabled shape: the identity tensor; no shape at all: the origin as centre too.
	server->body_set_shape_disabled(body, 0, true);
	run(1);
	EXPECT_EQ(b->get_inv_inertia(), Vector3(1, 1, 1));
	RID bare = make_body(space);
	run(1);
	EXPECT_EQ(record(bare)->get_local_center_of_mass(), Vector3());
	EXPECT_EQ(record(bare)->get_inv_inertia(), Vector3(1, 1, 1));
	EXPECT_EQ(record(bare)->get_local_principal_inertia_axes(), Basis());
	for (RID rid : { body, bare, small, large, space }) {
		server->free_rid(rid);
	}
}

TEST_F(PhysicsServer3DIntegrationTest, ShapesWithoutAreaShareTheMassWithoutInfinities) {
	RID space = make_space();
	// Rays have no area, so weighting by area would divide zero by zero. The mass is shared
	// equally instead, which puts the centre midway between (2, 0, 0) and (0, 4, 0).
	RID ray = server->shape_create(PhysicsServer::SHAPE_RAY);
	server->shape_set_data(ray, Dictionary());
	RID body = make_body(space);
	server->body_add_shape(body, ray, Transform(Basis(), Vector3(2, 0, 0)));
	server->body_add_shape(body, ray, Transform(Basis(), Vector3(0, 4, 0)));
	run(1);
	BodySW *b = record(body);
	EXPECT_EQ(b->get_local_center_of_mass(), Vector3(1, 2, 0));
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(b->get_inv_inertia()[i])) << i;
	}
	// A bad inverse inertia would spread into the spin through this impulse, so the angular
	// velocity is checked as well as the stored values.
	server->body_apply_impulse(body, Vector3(0, 0, 1), Vector3(1, 0, 0));
	const Vector3 w = server->body_get_state(body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(w[i])) << i;
	}
	for (RID rid : { body, ray, space }) {
		server->free_rid(rid);
	}
}

TEST_F(PhysicsServer3DIntegrationTest, OverlappingAreasApplyByPriorityAndOverrideMode) {
	RID space = make_space();
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 1.0);
	// The default area pulls along z with a size no other area has, so its presence or absence in
	// a sum is plain.
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, 0, 100));
	RID body = make_body(space);
	run(1);
	BodySW *b = record(body);
	typedef PhysicsServer P;
	const Vector3 def(0, 0, 100);
	const struct {
		const char *name;
		std::vector<std::tuple<P::AreaSpaceOverrideMode, int, Vector3>> areas;
		Vector3 gravity;
	} rows[] = {
		{ "none", {}, def },
		{ "combine below replace", { { P::AREA_SPACE_OVERRIDE_COMBINE, 1, Vector3(1, 0, 0) }, { P::AREA_SPACE_OVERRIDE_REPLACE, 2, Vector3(0, 2, 0) } },
				Vector3(0, 2, 0) },
		{ "replace-combine lets the rest add",
				{ { P::AREA_SPACE_OVERRIDE_COMBINE, 1, Vector3(1, 0, 0) }, { P::AREA_SPACE_OVERRIDE_REPLACE_COMBINE, 2, Vector3(0, 2, 0) } },
				Vector3(1, 2, 0) + def },
		{ "combine-replace stops after adding",
				{ { P::AREA_SPACE_OVERRIDE_COMBINE, 3, Vector3(1, 0, 0) }, { P::AREA_SPACE_OVERRIDE_COMBINE_REPLACE, 2, Vector3(0, 2, 0) },
						{ P::AREA_SPACE_OVERRIDE_COMBINE, 1, Vector3(0, 0, 4) } },
				Vector3(1, 2, 0) },
		{ "equal replace: the last entered acts",
				{ { P::AREA_SPACE_OVERRIDE_REPLACE, 5, Vector3(1, 0, 0) }, { P::AREA_SPACE_OVERRIDE_REPLACE, 5, Vector3(0, 2, 0) } },
				Vector3(0, 2, 0) },
		{ "disabled changes nothing", { { P::AREA_SPACE_OVERRIDE_DISABLED, 9, Vector3(7, 0, 0) } }, def },
	};
	for (const auto &row : rows) {
		LooseAreas loose;
		for (const auto &a : row.areas) {
			b->add_area(loose.make(std::get<0>(a), std::get<1>(a), std::get<2>(a)));
		}
		// The body's scale applies to the finished sum, including the default area's part: the row
		// without areas gives (0, 0, 200).
		server->body_set_param(body, P::BODY_PARAM_GRAVITY_SCALE, 2);
		run(1);
		EXPECT_EQ(b->get_gravity(), row.gravity * 2) << row.name;
		server->body_set_param(body, P::BODY_PARAM_GRAVITY_SCALE, 1);
		// The areas are destroyed with the row's LooseAreas, so the body must let go of them first
		// or it would keep dangling pointers.
		for (AreaSW *area : loose.areas) {
			b->remove_area(area);
		}
		EXPECT_TRUE(b->get_areas().empty()) << row.name;
	}
	server->free_rid(body);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DIntegrationTest, AreaEntriesCountOverlapsAndOwnDampingReplacesTheirs) {
	RID space = make_space();
	RID body = make_body(space);
	run(1);
	BodySW *b = record(body);
	LooseAreas loose;
	AreaSW *area = loose.make(PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE, 0, Vector3());
	area->set_param(PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.5);
	// Two entries and one exit leave a single entry with a count of 1, so leaving one of two
	// overlapping shapes does not end the area's effect.
	b->add_area(area);
	b->add_area(area);
	b->remove_area(area);
	ASSERT_EQ(b->get_areas().size(), 1);
	EXPECT_EQ(b->get_areas()[0].ref_count, 1);
	run(1);
	EXPECT_FLOAT_EQ(b->get_total_linear_damp(), 0.6f); // with the default area's 0.1
	// Zero is a value of its own here, not "unset": it replaces the summed 0.6 of the areas.
	server->body_set_param(body, PhysicsServer::BODY_PARAM_LINEAR_DAMP, 0);
	run(1);
	EXPECT_EQ(b->get_total_linear_damp(), 0.0f);
	// This exit matches the second entry, so the count reaches zero and the entry goes.
	b->remove_area(area);
	EXPECT_TRUE(b->get_areas().empty());
	server->free_rid(body);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DIntegrationTest, PointGravityAtTheBodyOriginPullsNowhere) {
	RID space = make_space();
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, true);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, 3, 0));
	RID body = make_body(space);
	// The body stands exactly on the gravity point, so the direction has length zero. The expected
	// answer is zero gravity, not the NaN that dividing by that length would give.
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 3, 0)));
	run(2);
	EXPECT_EQ(record(body)->get_gravity(), Vector3());
	server->free_rid(body);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DIntegrationTest, KinematicBodiesSnapOnceFollowTargetsAndStopWhenStill) {
	RID space = make_space();
	RID body = make_body(space, RID(), PhysicsServer::BODY_MODE_KINEMATIC);
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(1, 0, 0)));
	EXPECT_EQ(transform(body).origin, Vector3(1, 0, 0));
	// A later target overwrites an earlier one that no step has used, so the 5 is never visited.
	// The speed comes from the move from 1 to 2, about 60.
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(5, 0, 0)));
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(2, 0, 0)));
	EXPECT_EQ(transform(body).origin, Vector3(1, 0, 0));
	run(1);
	EXPECT_EQ(transform(body).origin, Vector3(2, 0, 0));
	EXPECT_FLOAT_EQ(velocity(body).x, 1 / STEP);
	EXPECT_FALSE(sleeping(body)); // It moved this step.
	// A quarter turn about y within one step.
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM,
			Transform(Basis(Vector3(0, 1, 0), float(Math_PI / 2)), Vector3(2, 0, 0)));
	// The origin stays put, so the motion is pure rotation: half of π in a sixtieth of a second is
	// about 94.2 radians per second.
	run(1);
	const Vector3 w = server->body_get_state(body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY);
	EXPECT_NEAR(w.y, float(Math_PI / 2) / STEP, 1e-2);
	EXPECT_NEAR(w.x, 0, 1e-4);
	// Standing still with no contact buffer, it leaves the active list.
	run(2);
	EXPECT_EQ(velocity(body), Vector3());
	EXPECT_FALSE(record(body)->is_active());
	server->free_rid(body);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DIntegrationTest, ASpaceChangeSkipsOneForceIntegration) {
	RID first = make_space();
	RID second = make_space();
	RID body = make_body(first);
	run(1);
	EXPECT_EQ(velocity(body), Vector3());
	run(1);
	EXPECT_LT(velocity(body).y, 0.0f);
	const Vector3 before = velocity(body);
	// The velocity survives the change of space unaltered. The skipped step leaves out damping as
	// well as gravity, hence the exact comparison after it.
	server->body_set_space(body, second);
	run(1);
	EXPECT_EQ(velocity(body), before);
	run(1);
	EXPECT_LT(velocity(body).y, before.y);
	server->free_rid(body);
	server->free_rid(first);
	server->free_rid(second);
}

TEST_F(PhysicsServer3DIntegrationTest, AxisLocksZeroTheirComponents) {
	RID space = make_space();
	RID body = make_body(space);
	server->body_set_axis_lock(body, PhysicsServer::BODY_AXIS_LINEAR_Y, true);
	server->body_set_axis_lock(body, PhysicsServer::BODY_AXIS_ANGULAR_Z, true);
	EXPECT_TRUE(server->body_is_axis_locked(body, PhysicsServer::BODY_AXIS_LINEAR_Y));
	EXPECT_FALSE(server->body_is_axis_locked(body, PhysicsServer::BODY_AXIS_LINEAR_X));
	// The velocities are set on the locked axes too, so the zeros read later come from the locks.
	// The y position staying exactly 0 shows that the lock acts before the position is advanced.
	server->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 2, 3));
	server->body_set_state(body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, Vector3(1, 2, 3));
	run(3);
	EXPECT_EQ(velocity(body).y, 0.0f);
	EXPECT_EQ(transform(body).origin.y, 0.0f);
	EXPECT_EQ(Vector3(server->body_get_state(body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY)).z, 0.0f);
	// Replaces the component along the given axis instead of adding to it: z becomes 5, not the
	// roughly 3 it had plus 5.
	server->body_set_axis_velocity(body, Vector3(0, 0, 5));
	EXPECT_EQ(velocity(body).z, 5.0f);
	server->free_rid(body);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DIntegrationTest, TheDirectStateRefusesWhatItCannotRead) {
	RID space = make_space();
	RID loose = server->body_create();
	ReportCapture capture;
	EXPECT_EQ(server->body_get_direct_state(loose), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!body->get_space()\" is true. Returned: nullptr");
	RID body = make_body(space);
	PhysicsDirectBodyState *state = server->body_get_direct_state(body);
	ASSERT_NE(state, nullptr);
	EXPECT_EQ(state->get_step(), 0.0f);
	EXPECT_EQ(state->get_contact_count(), 0);
	EXPECT_EQ(state->get_contact_local_position(0), Vector3());
	EXPECT_EQ(capture.last().condition, "Index p_contact_idx = 0 is out of bounds (body->get_contact_count() = 0).");
	const size_t reports = capture.count();
	// Unlike the position getter above, this one answers a bad index with zero and no report, so
	// the report count must not move.
	EXPECT_EQ(state->get_contact_impulse(7), 0.0f);
	EXPECT_EQ(capture.count(), reports);
	run(1);
	EXPECT_EQ(state->get_step(), STEP);
	// The default integration for callers that take it over.
	server->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3());
	run(1);
	const Vector3 g = state->get_total_gravity();
	state->set_linear_velocity(Vector3());
	state->integrate_forces();
	// From rest this gives g * STEP and then damps it, whereas the server's own step damps the old
	// velocity before adding gravity. With damping 0.1 the factor is about 0.9983.
	EXPECT_EQ(state->get_linear_velocity(), g * STEP * (1 - STEP * state->get_total_linear_damp()));
	// Freeing the body leaves the state pointing at nothing.
	server->free_rid(body);
	EXPECT_EQ(state->get_linear_velocity(), Vector3());
	EXPECT_EQ(capture.last().message, "The direct state points at no body.");
	// A call that changes the body is refused with the same report as a getter, and does not touch
	// the freed body.
	state->apply_central_impulse(Vector3(1, 0, 0));
	EXPECT_EQ(capture.last().message, "The direct state points at no body.");
	server->free_rid(loose);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DIntegrationTest, ContactReportsKeepTheDeepest) {
	RID space = make_space();
	RID body = make_body(space);
	BodySW *b = record(body);
	b->set_max_contacts_reported(2);
	// The buffer fills with 0.1 and 0.3, then 0.2 takes the slot of the shallowest, 0.1, and 0.05
	// is dropped. Slots are not sorted by depth, so index 0 holds 0.2.
	for (float depth : { 0.1f, 0.3f, 0.2f, 0.05f }) {
		b->add_contact(Vector3(), Vector3(), depth, 0, Vector3(), 0, 0, RID(), Vector3());
	}
	ASSERT_EQ(b->get_contact_count(), 2);
	EXPECT_EQ(b->get_contact(0).depth, 0.2f);
	EXPECT_EQ(b->get_contact(1).depth, 0.3f);
	server->free_rid(body);
	server->free_rid(space);
}

TEST(PhysicsServer3DBullet, TheBulletStandInAnswersAsForAHandleNamingNothing) {
	// The stand-in is a module: its answers are the ones for an empty handle, which the
	// built-in server gives too.
	PhysicsServerSW *server = new_object<PhysicsServerSW>();
	ReportCapture capture;
	// The report names the condition that failed as well as the value returned, so both are
	// checked for each call.
	EXPECT_EQ(server->body_get_mode(RID()), PhysicsServer::BODY_MODE_STATIC);
	EXPECT_EQ(capture.last().condition, "Condition \"!body\" is true. Returned: BODY_MODE_STATIC");
	EXPECT_EQ(server->joint_is_disabled_collisions_between_bodies(RID()), true);
	EXPECT_EQ(capture.last().condition, "Condition \"!joint\" is true. Returned: true");
	free_object(server);
}
