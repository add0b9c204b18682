// Physics picking in 3D: a camera looks down -Z at ray-pickable boxes in the software
// 3D server; pointer events pushed through the viewport reach the bodies on the next
// physics frame, with enter and exit, capture on drag and the ray's reach.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// Writes "<body> <signal> <arguments>" per signal: the camera by name, the event by
// class, vectors and numbers as text.
class PickLog3D : public Object {
	ZARVO_CLASS(PickLog3D, Object);

public:
	Lines lines;

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		std::string line = String(p_method).utf8().get_data();
		for (int i = 0; i < p_argcount; i++) {
			const Variant &v = *p_args[i];
			if (v.get_type() == Variant::OBJECT) {
				Object *o = v;
				if (Node *n = Object::cast_to<Node>(o)) {
					line += " " + std::string(String(n->get_name()).utf8().get_data());
				} else {
					line += " " + std::string(o ? String(o->get_class()).utf8().get_data() : "null");
				}
			} else {
				line += " " + std::string(String(v).utf8().get_data());
			}
		}
		lines.push_back(line);
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}

	// Each signal of p_body arrives as "<name> <signal>", so the lines say whose they are.
	void listen(Object *p_body, const char *p_name) {
		for (const char *s : { "mouse_entered", "mouse_exited", "input_event" }) {
			p_body->connect(StringName(s), this, StringName((std::string(p_name) + " " + s).c_str()));
		}
	}
	Lines take() {
		Lines out;
		out.swap(lines);
		return out;
	}
};

class ViewportPicking3DTest : public PhysicsNodeFixture {
protected:
	Camera *camera = nullptr;
	PickLog3D log;

	static void SetUpTestSuite() { ClassDB::register_class<Camera>(); }

	void SetUp() override {
		PhysicsNodeFixture::SetUp();
		root->set_size(Size2(200, 100));
		root->set_physics_object_picking(true);
		camera = make<Camera>("Camera", root);
		camera->make_current();
	}

	// A static box of half size 1 centred on p_at.
	StaticBody *box(const char *p_name, const Vector3 &p_at) {
		StaticBody *b = make<StaticBody>(p_name, root);
		CollisionShape *s = make<CollisionShape>("Shape", b);
		Ref<BoxShape> shape;
		shape.create_new();
		shape->set_extents(Vector3(1, 1, 1));
		s->set_shape(shape);
		b->set_translation(p_at);
		log.listen(b, p_name);
		return b;
	}

	static Ref<InputEvent> motion(const Vector2 &p_at) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		return mm;
	}
	static Ref<InputEvent> left(const Vector2 &p_at, bool p_pressed) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(1);
		mb->set_pressed(p_pressed);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		return mb;
	}
	// The events queue up and all go in the next physics frame's pass.
	void pick(const std::vector<Ref<InputEvent>> &p_events) {
		for (const Ref<InputEvent> &e : p_events) {
			root->unhandled_input(e);
		}
		frame();
	}
};

const Vector2 CENTRE(100, 50); // straight down -Z
const Vector2 CORNER(2, 2); // well off every box below

const char *const HIT_A = "A input_event Camera InputEventMouseMotion (0, 0, -9) (0, 0, 1) 0";

} // namespace

TEST_F(ViewportPicking3DTest, HitEnterStillMouseAndExit) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	frame();

	pick({ motion(CENTRE) });
	// The event goes out with the hit, then the object becomes the hovered one.
	EXPECT_EQ(log.take(), (Lines{ HIT_A, "A mouse_entered" }));

	// A still mouse over a still object: the pass's own motion finds nothing new.
	frame();
	EXPECT_EQ(log.take(), Lines{});

	// The object moves away under the still mouse: the same motion sees it leave.
	a->set_translation(Vector3(50, 0, -10));
	frame();
	EXPECT_EQ(log.take(), (Lines{ "A mouse_exited" }));

	// Back under the mouse, but not where it was when it last heard from picking: it
	// is told, then entered.
	a->set_translation(Vector3(0.5f, 0, -10));
	frame();
	EXPECT_EQ(log.take(), (Lines{ HIT_A, "A mouse_entered" }));
	// Moving while hovered: told every pass it moved, never entered twice.
	a->set_translation(Vector3(0.25f, 0, -10));
	frame();
	frame();
	EXPECT_EQ(log.take(), (Lines{ HIT_A }));

	pick({ motion(CORNER) });
	EXPECT_EQ(log.take(), (Lines{ "A mouse_exited" }));
	frame();
	EXPECT_EQ(log.take(), Lines{});
	free_object(a);
}

TEST_F(ViewportPicking3DTest, MovingFromOneBoxToAnotherSendsThenExitsThenEnters) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	StaticBody *b = box("B", Vector3(5, 0, -10));
	frame();
	const Vector2 over_b = camera->unproject_position(Vector3(5, 0, -9));
	pick({ motion(CENTRE) });
	log.take();

	pick({ motion(over_b) });
	const Lines got = log.take();
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].rfind("B input_event Camera InputEventMouseMotion (5", 0), 0u) << got[0];
	EXPECT_EQ(got[1], "A mouse_exited");
	EXPECT_EQ(got[2], "B mouse_entered");
	free_object(a);
	free_object(b);
}

TEST_F(ViewportPicking3DTest, OnlyRayPickableVisibleBodiesAreHit) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	a->set_ray_pickable(false);
	frame();
	pick({ motion(CENTRE) });
	EXPECT_EQ(log.take(), Lines{});

	a->set_ray_pickable(true);
	a->hide();
	pick({ motion(CORNER), motion(CENTRE) });
	EXPECT_EQ(log.take(), Lines{});

	a->show();
	pick({ motion(CORNER), motion(CENTRE) });
	EXPECT_EQ(log.take(), (Lines{ HIT_A, "A mouse_entered" }));
	free_object(a);
}

TEST_F(ViewportPicking3DTest, TheRayReachesTenThousandUnits) {
	struct Case {
		float front; // distance of the box's front face from the camera
		bool hit;
	};
	for (const Case &c : { Case{ 9990, true }, Case{ 9999, true }, Case{ 10001, false }, Case{ 10100, false } }) {
		SCOPED_TRACE(c.front);
		StaticBody *a = box("A", Vector3(0, 0, -(c.front + 1)));
		frame();
		pick({ motion(CENTRE) });
		const Lines got = log.take();
		if (c.hit) {
			ASSERT_EQ(got.size(), 2u);
			EXPECT_EQ(got[1], "A mouse_entered");
		} else {
			EXPECT_EQ(got, Lines{});
		}
		pick({ motion(CORNER) });
		log.take();
		free_object(a);
	}
}

TEST_F(ViewportPicking3DTest, CaptureOnDragHoldsUntilTheLeftRelease) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	a->set_capture_input_on_drag(true);
	frame();

	pick({ motion(CENTRE), left(CENTRE, true) });
	EXPECT_EQ(log.take(), (Lines{ HIT_A, "A mouse_entered", "A input_event Camera InputEventMouseButton (0, 0, -9) (0, 0, 1) 0" }));

	// Off the box while held: still A's, with no hit, and the hover does not change.
	pick({ motion(CORNER), left(CORNER, false) });
	EXPECT_EQ(log.take(), (Lines{ "A input_event Camera InputEventMouseMotion (0, 0, 0) (0, 0, 0) 0", "A input_event Camera InputEventMouseButton (0, 0, 0) (0, 0, 0) 0" }));

	// Released: the next event casts a ray again and A is left.
	pick({ motion(Vector2(3, 3)) });
	EXPECT_EQ(log.take(), (Lines{ "A mouse_exited" }));
	free_object(a);
}

TEST_F(ViewportPicking3DTest, WithoutCaptureADragLeavesTheBox) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	frame();
	pick({ motion(CENTRE), left(CENTRE, true) });
	log.take();
	pick({ motion(CORNER) });
	EXPECT_EQ(log.take(), (Lines{ "A mouse_exited" }));
	free_object(a);
}

TEST_F(ViewportPicking3DTest, AFreedCaptureIsDroppedAndTheRayTakesOver) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	StaticBody *b = box("B", Vector3(5, 0, -10));
	a->set_capture_input_on_drag(true);
	frame();
	const Vector2 over_b = camera->unproject_position(Vector3(5, 0, -9));
	pick({ motion(CENTRE), left(CENTRE, true) });
	log.take();

	free_object(a);
	frame();
	// The capture and the hover name an object that is gone: no call reaches it, and B,
	// found by the ray, is entered.
	pick({ motion(over_b) });
	const Lines got = log.take();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].rfind("B input_event Camera InputEventMouseMotion (5", 0), 0u) << got[0];
	EXPECT_EQ(got[1], "B mouse_entered");
	free_object(b);
}

TEST_F(ViewportPicking3DTest, ARepeatedPositionReusesOnlyAHit) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	frame();
	// One pass: the press at the motion's position reuses the motion's hit.
	pick({ motion(CENTRE), left(CENTRE, true) });
	EXPECT_EQ(log.take(), (Lines{ HIT_A, "A mouse_entered", "A input_event Camera InputEventMouseButton (0, 0, -9) (0, 0, 1) 0" }));

	// The ray at the corner misses, so a release repeating the corner goes nowhere, not
	// to the box the pass hit before.
	pick({ motion(CENTRE), motion(CORNER), left(CORNER, false) });
	const Lines got = log.take();
	ASSERT_FALSE(got.empty());
	EXPECT_EQ(got.back(), "A mouse_exited");
	for (const std::string &l : got) {
		EXPECT_EQ(l.find("InputEventMouseButton"), std::string::npos) << l;
	}
	free_object(a);
}

TEST_F(ViewportPicking3DTest, NoCurrentCameraPicksNothingAndEndsACapture) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	a->set_capture_input_on_drag(true);
	frame();
	pick({ motion(CENTRE), left(CENTRE, true) });
	log.take();

	root->remove_child(camera);
	pick({ motion(CORNER), left(CORNER, false) });
	EXPECT_EQ(log.take(), Lines{});

	// Back with a camera the capture is gone: the ray decides again.
	root->add_child(camera);
	camera->make_current();
	pick({ motion(Vector2(3, 3)) });
	EXPECT_EQ(log.take(), (Lines{ "A mouse_exited" }));
	free_object(a);
}

TEST_F(ViewportPicking3DTest, PauseAwarePickingLeavesPausedBodies) {
	settings->set_setting("physics/common/enable_pause_aware_picking", true);
	StaticBody *a = box("A", Vector3(0, 0, -10));
	frame();
	pick({ motion(CENTRE) });
	EXPECT_EQ(log.take(), (Lines{ HIT_A, "A mouse_entered" }));

	// Paused: the body is left at the start of the next pass and the ray ignores it.
	tree->set_pause(true);
	frame();
	EXPECT_EQ(log.take(), (Lines{ "A mouse_exited" }));
	pick({ motion(Vector2(101, 50)) });
	EXPECT_EQ(log.take(), Lines{});

	// Running again, a still mouse brings nothing back: this mode makes no motions of its own.
	tree->set_pause(false);
	frame();
	EXPECT_EQ(log.take(), Lines{});
	pick({ motion(CENTRE) });
	EXPECT_EQ(log.take(), (Lines{ HIT_A, "A mouse_entered" }));
	free_object(a);
}

TEST_F(ViewportPicking3DTest, NoSpaceStateOrNoSizeCastsNoRayAndReportsNothing) {
	StaticBody *a = box("A", Vector3(0, 0, -10));
	frame();
	pick({ motion(CENTRE) });
	log.take();

	// Without a space to ask, the ray finds nothing: the hovered box is left.
	physics->no_direct_state = true;
	pick({ motion(Vector2(101, 50)) });
	EXPECT_EQ(log.take(), (Lines{ "A mouse_exited" }));
	physics->no_direct_state = false;

	// A viewport of no size has no rays: every pass stays quiet, without a report.
	root->set_size(Size2(0, 0));
	ReportCapture reports;
	pick({ motion(CENTRE) });
	frame();
	EXPECT_EQ(log.take(), Lines{});
	EXPECT_EQ(reports.count(), 0u);
	free_object(a);
}
