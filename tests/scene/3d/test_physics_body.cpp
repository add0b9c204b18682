// Static and rigid bodies: body modes, mass and weight, the deprecated surface accessors
// over materials, exceptions and the values each setter sends to the server.

#include "core/class_db.h"
#include "scene/3d/physics_body.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

// Checks static and rigid bodies by comparing the calls in the server's log with literal strings
// and by reading the values back from node and server. Since take() hands over the calls made
// since the previous take, a test calls it after making its bodies to drop what construction sent.
// ReportCapture gathers refusals and deprecation warnings from the moment it is made, so its place
// in a test matters. The two helpers count warnings by reporting method and connections by signal
// name. Bodies stay outside the tree except in the last test, and each test frees its own.
class PhysicsBodyNodeTest : public PhysicsNodeFixture {
protected:
	static int deprecations(const ReportCapture &p_capture, const std::string &p_function) {
		int n = 0;
		for (const ReportCapture::Report &r : p_capture.reports) {
			// Name, kind and text are all compared, because one method can report twice:
			// set_bounce(1.5f) below gives this warning and then a range error.
			if (r.function == p_function && r.kind == ERR_KIND_WARNING &&
					r.condition == "This method has been deprecated and will be removed in the future.") {
				n++;
			}
		}
		return n;
	}
	static int connections(Object *p_source, const char *p_signal) {
		List<Object::Connection> list;
		p_source->list_all_connections(&list);
		int n = 0;
		for (const List<Object::Connection>::Element *E = list.front(); E; E = E->next()) {
			n += E->get().signal == StringName(p_signal);
		}
		return n;
	}
};

TEST_F(PhysicsBodyNodeTest, BodiesAreCreatedInTheirModesWithTheCallback) {
	StaticBody *floor = make<StaticBody>("Floor");
	// The number is the server's body mode: 0 for static here, 2 for rigid below. Only the rigid
	// body also registers a callback.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_create 0 false",
										"body_attach_object_instance_id " + std::to_string(floor->get_instance_id()) }));
	RigidBody *body = make<RigidBody>("Body");
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_create 2 false",
										"body_attach_object_instance_id " + std::to_string(body->get_instance_id()),
										"body_set_force_integration_callback _direct_state_changed" }));
	// The two base classes are registered and can be asked about, but not instantiated, though a
	// rigid body still counts as both.
	EXPECT_FALSE(ClassDB::can_instance("PhysicsBody"));
	EXPECT_FALSE(ClassDB::can_instance("CollisionObject"));
	EXPECT_TRUE(ClassDB::can_instance("RigidBody"));
	EXPECT_TRUE(body->is_class("PhysicsBody") && body->is_class("CollisionObject"));
	free_object(body);
	free_object(floor);
}

TEST_F(PhysicsBodyNodeTest, ModesMapToTheServersNumbering) {
	RigidBody *body = make<RigidBody>("Body");
	physics->take();
	// Indexed by the node's mode. The two enums are numbered differently, for example kinematic is
	// 3 on the node and 1 on the server, so a mode cannot be passed on as a plain number.
	const int server_mode[] = { 2, 0, 3, 1 };
	for (int mode = 0; mode < 4; mode++) {
		body->set_mode(RigidBody::Mode(mode));
		EXPECT_EQ(physics->take(), std::vector<std::string>{ "body_set_mode " + std::to_string(server_mode[mode]) });
		EXPECT_EQ(int(physics->body_get_mode(body->get_rid())), server_mode[mode]);
	}
	ReportCapture capture;
	// Past the last mode. The loop ended on kinematic, and that is what both node and server must
	// still hold.
	body->set_mode(RigidBody::Mode(7));
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(body->get_mode(), RigidBody::MODE_KINEMATIC);
	EXPECT_TRUE(physics->take().empty());
	EXPECT_EQ(physics->body_get_mode(body->get_rid()), PhysicsServer::BODY_MODE_KINEMATIC);
	free_object(body);
}

TEST_F(PhysicsBodyNodeTest, WeightUsesTheGravitySettingAndReportsUnderSetMass) {
	RigidBody *body = make<RigidBody>("Body");
	EXPECT_EQ(body->get_weight(), 9.8f);
	body->set_weight(19.6f);
	EXPECT_EQ(body->get_mass(), 2.0f);
	EXPECT_EQ(physics->body_get_param(body->get_rid(), PhysicsServer::BODY_PARAM_MASS), 2.0f);
	// Halving gravity takes the weight of mass 2 from 19.6 to 9.8. The setting is read when the
	// weight is asked for, and the mass stays as it is.
	settings->set("physics/3d/default_gravity", 4.9);
	EXPECT_EQ(body->get_weight(), 9.8f);

	ReportCapture capture;
	body->set_mass(0);
	body->set_mass(-1);
	body->set_weight(0);
	// The lower limit of both dampings is -1 itself: -1.5 is refused here, and -1 is accepted
	// further down.
	body->set_linear_damp(-1.5f);
	body->set_angular_damp(-1.5f);
	ASSERT_EQ(capture.count(), 5u);
	// The third of these came from set_weight(0), which passes its result on to set_mass.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(capture.reports[i].function, "set_mass");
		EXPECT_EQ(capture.reports[i].condition, "Condition \"p_mass <= 0\" is true.");
	}
	EXPECT_EQ(capture.reports[3].condition, "Condition \"p_linear_damp < -1\" is true.");
	EXPECT_EQ(capture.reports[4].condition, "Condition \"p_angular_damp < -1\" is true.");
	EXPECT_EQ(body->get_mass(), 2.0f);
	body->set_linear_damp(-1);
	EXPECT_EQ(body->get_linear_damp(), -1.0f);
	free_object(body);
}

TEST_F(PhysicsBodyNodeTest, AxisVelocityReplacesTheComponentAlongTheAxis) {
	RigidBody *body = make<RigidBody>("Body");
	body->set_linear_velocity(Vector3(3, -2, 0));
	EXPECT_EQ(body->get_linear_velocity(), Vector3(3, -2, 0)); // before any step
	physics->take();
	// The part along the given direction is replaced and the rest kept: y goes from -2 to 5 and x
	// stays 3. Adding the vector instead would give y = 3.
	body->set_axis_velocity(Vector3(0, 5, 0));
	EXPECT_EQ(body->get_linear_velocity(), Vector3(3, 5, 0));
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "body_set_axis_velocity (0 5 0)" });
	EXPECT_EQ(Vector3(physics->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY)), Vector3(3, 5, 0));
	// A zero vector has no direction, so there is no component to replace and the velocity stays.
	body->set_axis_velocity(Vector3());
	EXPECT_EQ(body->get_linear_velocity(), Vector3(3, 5, 0));
	free_object(body);
}

TEST_F(PhysicsBodyNodeTest, SettersSendOnceAndLocksAreReadFromTheServer) {
	RigidBody *body = make<RigidBody>("Body");
	physics->take();
	// False is already the value, so nothing is sent.
	body->set_use_custom_integrator(false);
	EXPECT_TRUE(physics->take().empty());
	body->set_use_custom_integrator(true);
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "body_set_omit_force_integration true" });
	// Set on the server, past the node. The getter and the property both see it, so the answer
	// comes from the server and not from a copy in the node.
	physics->body_set_axis_lock(body->get_rid(), PhysicsServer::BODY_AXIS_ANGULAR_Y, true);
	EXPECT_TRUE(body->get_axis_lock(PhysicsServer::BODY_AXIS_ANGULAR_Y));
	EXPECT_TRUE(body->get("axis_lock_angular_y"));
	body->set("axis_lock_linear_x", true);
	EXPECT_TRUE(physics->body_is_axis_locked(body->get_rid(), PhysicsServer::BODY_AXIS_LINEAR_X));
	// One call writes both layer and mask.
	body->_set_layers(5);
	EXPECT_EQ(body->get_collision_layer(), 5u);
	EXPECT_EQ(body->get_collision_mask(), 5u);
	EXPECT_EQ(body->call("_get_layers"), Variant(5));
	free_object(body);
}

TEST_F(PhysicsBodyNodeTest, StaticBodiesSendConstantVelocitiesButReportNone) {
	StaticBody *floor = make<StaticBody>("Floor");
	physics->take();
	floor->set_constant_linear_velocity(Vector3(1, 0, 0));
	floor->set_constant_angular_velocity(Vector3(0, 2, 0));
	// State 1 takes the linear velocity and state 2 the angular one.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_set_state 1 (1 0 0)", "body_set_state 2 (0 2 0)" }));
	// The constant velocity does not count as the body's own motion, which reads zero.
	EXPECT_EQ(floor->get_linear_velocity(), Vector3());
	EXPECT_EQ(floor->get_constant_linear_velocity(), Vector3(1, 0, 0));
	free_object(floor);
}

// The only test that calls the deprecated accessors: their warnings are once per process.
TEST_F(PhysicsBodyNodeTest, DeprecatedSurfaceAccessorsWarnOncePerMethodAndClass) {
	StaticBody *floor = make<StaticBody>("Floor");
	RigidBody *body = make<RigidBody>("Body");
	physics->take();
	ReportCapture capture;

	// 1 is already the friction of a body without a material, so the setter returns before it
	// warns or makes one.
	floor->set_friction(1.0f);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(floor->get_physics_material_override().is_null());
	// 1.5 differs from the current bounce, so the warning comes first and the range check after
	// it. The refusal happens before a material is made.
	floor->set_bounce(1.5f);
	EXPECT_TRUE(floor->get_physics_material_override().is_null());
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(deprecations(capture, "set_bounce"), 1);
	EXPECT_EQ(capture.reports[1].condition, "Condition \"p_bounce < 0 || p_bounce > 1\" is true.");

	// The first call makes the material, and the second changes that same one without warning
	// again.
	floor->set_friction(0.5f);
	floor->set_friction(0.25f);
	EXPECT_EQ(deprecations(capture, "set_friction"), 1);
	ASSERT_TRUE(floor->get_physics_material_override().is_valid());
	EXPECT_EQ(floor->get_physics_material_override()->get_friction(), 0.25f);
	EXPECT_EQ(floor->get_physics_material_override()->get_bounce(), 0.0f);
	// Parameter 0 is bounce and 1 is friction, sent as a pair each time. The first pair is the new
	// material with its defaults being attached; the other two follow the changes to 0.5 and 0.25.
	EXPECT_EQ(physics->with("body_set_param"), (std::vector<std::string>{ "body_set_param 0 0", "body_set_param 1 1",
													 "body_set_param 0 0", "body_set_param 1 0.5",
													 "body_set_param 0 0", "body_set_param 1 0.25" }));
	floor->set_friction(-1);
	EXPECT_EQ(capture.last().condition, "Condition \"p_friction < 0 || p_friction > 1\" is true.");
	EXPECT_EQ(floor->get_friction(), 0.25f);
	// The check above already used up this method's single warning, so the second read adds none.
	floor->get_friction();
	EXPECT_EQ(deprecations(capture, "get_friction"), 1);

	// The rigid body's methods warn on their own.
	EXPECT_EQ(body->get_friction(), 1.0f);
	EXPECT_EQ(body->get_bounce(), 0.0f);
	// The helper counts by method name without the class: one warning from the floor and one from
	// the rigid body.
	EXPECT_EQ(deprecations(capture, "get_friction"), 2);
	EXPECT_EQ(deprecations(capture, "get_bounce"), 1);
	// 0 is the bounce the body already has, and 0.5 makes its material. Together they add one
	// warning to the floor's earlier one.
	body->set_bounce(0.0f);
	body->set_bounce(0.5f);
	EXPECT_EQ(deprecations(capture, "set_bounce"), 2);
	EXPECT_EQ(body->get_physics_material_override()->get_bounce(), 0.5f);
	free_object(body);
	free_object(floor);
}

TEST_F(PhysicsBodyNodeTest, MaterialsAreLinkedOnceAndSentNegatedWhenRoughOrAbsorbent) {
	RigidBody *body = make<RigidBody>("Body");
	Ref<PhysicsMaterial> material;
	material.create_new();
	material->set_friction(0.3f);
	material->set_rough(true);
	physics->take();
	body->set_physics_material_override(material);
	// Setting the same material again must not connect a second time, or each change would be sent
	// twice.
	body->set_physics_material_override(material);
	EXPECT_EQ(connections(material.ptr(), "changed"), 1);
	// The sign carries the rough flag: friction 0.3 goes out as -0.3, while the material itself
	// keeps 0.3.
	EXPECT_FLOAT_EQ(physics->body_get_param(body->get_rid(), PhysicsServer::BODY_PARAM_FRICTION), -0.3f);
	physics->take();
	material->set_bounce(0.5f);
	material->set_absorbent(true);
	// Each change sends both values again. The first pair has bounce 0.5; absorbent then turns it
	// into -0.5, as rough does for friction.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_set_param 0 0.5", "body_set_param 1 -0.3",
										"body_set_param 0 -0.5", "body_set_param 1 -0.3" }));
	// Dropping the material cuts the link to its signal and sends the values of a body without
	// one, bounce 0 and friction 1.
	body->set_physics_material_override(Ref<PhysicsMaterial>());
	EXPECT_EQ(connections(material.ptr(), "changed"), 0);
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_set_param 0 0", "body_set_param 1 1" }));
	free_object(body);
}

TEST_F(PhysicsBodyNodeTest, ExceptionsTakeCollisionObjectsAndListBodiesOrNull) {
	RigidBody *body = make<RigidBody>("Body");
	StaticBody *floor = make<StaticBody>("Floor");
	Spatial *plain = make<Spatial>("Plain");
	EXPECT_EQ(body->get_collision_exceptions().size(), 0);
	ReportCapture capture;
	body->add_collision_exception_with(plain);
	// Null is caught by a check of its own, ahead of the one for nodes that are not collision
	// objects, hence the different condition text below.
	body->add_collision_exception_with(nullptr);
	body->remove_collision_exception_with(plain);
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!collision_object\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Parameter \"p_node\" is null.");
	EXPECT_EQ(capture.reports[2].function, "remove_collision_exception_with");

	body->add_collision_exception_with(floor);
	// A server body no node stands behind still takes its place in the list.
	const RID bare = physics->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	physics->body_add_collision_exception(body->get_rid(), bare);
	const Array exceptions = body->get_collision_exceptions();
	ASSERT_EQ(exceptions.size(), 2);
	int found = 0;
	for (int i = 0; i < 2; i++) {
		Object *o = exceptions[i];
		// The digits tell the entries apart in either order: 1 for the floor, 10 for a null, 100
		// for anything else. One of each expected kind gives 11, while two nulls would give 20.
		found += o == floor ? 1 : (o == nullptr ? 10 : 100);
	}
	EXPECT_EQ(found, 11);
	body->remove_collision_exception_with(floor);
	// The entry left over is the bare body's.
	EXPECT_EQ(body->get_collision_exceptions().size(), 1);
	// No node owns this body, so the test has to free it.
	physics->free_rid(bare);
	free_object(plain);
	free_object(floor);
	free_object(body);
}

TEST_F(PhysicsBodyNodeTest, SurfaceAndWeightPropertiesAreNotStored) {
	struct Case {
		const char *class_name;
		const char *property;
		uint32_t usage;
	};
	const Case cases[] = {
		{ "StaticBody", "friction", 0 },
		{ "StaticBody", "bounce", 0 },
		{ "StaticBody", "physics_material_override", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "friction", 0 },
		{ "RigidBody", "weight", PROPERTY_USAGE_EDITOR },
		{ "RigidBody", "mass", PROPERTY_USAGE_DEFAULT },
		{ "RigidBody", "axis_lock_angular_z", PROPERTY_USAGE_DEFAULT },
		{ "CollisionObject", "input_ray_pickable", PROPERTY_USAGE_DEFAULT },
	};
	for (const Case &c : cases) {
		List<PropertyInfo> list;
		// The last argument leaves out inherited properties, so a property is found only under the
		// class that registers it.
		ClassDB::get_property_list(c.class_name, &list, true);
		bool found = false;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == c.property) {
				found = true;
				EXPECT_EQ(E->get().usage, c.usage) << c.class_name << "." << c.property;
			}
		}
		// Without this, a property that is missing altogether would pass, since the usage check
		// would never run.
		EXPECT_TRUE(found) << c.class_name << "." << c.property;
	}
	EXPECT_EQ(ClassDB::get_integer_constant("RigidBody", "MODE_KINEMATIC"), 3);
}

TEST_F(PhysicsBodyNodeTest, AScaledRigidBodyAddsOnlyASeparator) {
	RigidBody *body = make<RigidBody>("Body", root);
	body->set_scale(Vector3(2, 2, 2));
	EXPECT_EQ(body->get_configuration_warning(), String());
	// This body was made under root, so it has to leave the tree before it is freed.
	root->remove_child(body);
	free_object(body);
}

} // namespace
