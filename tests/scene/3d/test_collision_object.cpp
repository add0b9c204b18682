// Shape owners, layers, pickability and world membership of 3D collision objects, checked
// through the calls they make on a recording built-in server.

#include <algorithm>

#include "core/class_db.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

class CollisionObjectTest : public PhysicsNodeFixture {
protected:
	// Each call makes a new shape, so no two entries of a test share one.
	Ref<Shape> box() {
		Ref<BoxShape> shape;
		shape.create_new();
		return shape;
	}
	// The server index of every entry, owner by owner.
	std::vector<std::vector<int>> indices(CollisionObject *p_object) {
		// The outer order is that of get_shape_owners, the inner one the order in which the
		// owner's shapes were added. An owner without shapes still gives an empty list.
		std::vector<std::vector<int>> out;
		List<uint32_t> owners;
		p_object->get_shape_owners(&owners);
		for (const List<uint32_t>::Element *E = owners.front(); E; E = E->next()) {
			std::vector<int> entries;
			for (int i = 0; i < p_object->shape_owner_get_shape_count(E->get()); i++) {
				entries.push_back(p_object->shape_owner_get_shape_index(E->get(), i));
			}
			out.push_back(entries);
		}
		return out;
	}
};

// The rule looks only at the ids in use: 0 when there are none, otherwise the largest plus one. An
// id above the rest can therefore come back after its removal, while a gap lower down stays open.
TEST_F(CollisionObjectTest, OwnerIdsAreZeroOrTheLargestPlusOne) {
	StaticBody *body = make<StaticBody>("Body");
	EXPECT_EQ(body->create_shape_owner(nullptr), 0u);
	EXPECT_EQ(body->create_shape_owner(body), 1u);
	EXPECT_EQ(body->create_shape_owner(nullptr), 2u);
	body->remove_shape_owner(2);
	// With 0 and 1 left the largest is 1, so 2 is given out a second time.
	EXPECT_EQ(body->create_shape_owner(nullptr), 2u);
	body->remove_shape_owner(0);
	// Owners 1 and 2 remain. The freed 0 is not filled; the next id is 2 + 1 = 3.
	EXPECT_EQ(body->create_shape_owner(nullptr), 3u);
	for (uint32_t id : { 1u, 2u, 3u }) {
		body->remove_shape_owner(id);
	}
	// No owner is left after the loop, so counting starts at 0 again.
	EXPECT_EQ(body->create_shape_owner(nullptr), 0u);
	EXPECT_EQ(body->_get_shape_owners().size(), 1);
	free_object(body);
}

TEST_F(CollisionObjectTest, ServerIndicesStayDenseAcrossRemovals) {
	StaticBody *body = make<StaticBody>("Body");
	const uint32_t a = body->create_shape_owner(nullptr);
	const uint32_t b = body->create_shape_owner(nullptr);
	// Server indices are handed out in the order of the adds, across owners: a gets 0, then b gets
	// 1 and 2.
	body->shape_owner_add_shape(a, box());
	body->shape_owner_add_shape(b, box());
	body->shape_owner_add_shape(b, box());
	// (owner, shape id) to server index.
	EXPECT_EQ(body->shape_owner_get_shape_index(0, 0), 0);
	EXPECT_EQ(body->shape_owner_get_shape_index(1, 0), 1);
	EXPECT_EQ(body->shape_owner_get_shape_index(1, 1), 2);

	body->shape_owner_add_shape(a, box());
	// Owner 0 holds 0 and 3 now; removing its first entry moves every later index down.
	EXPECT_EQ(indices(body), (std::vector<std::vector<int>>{ { 0, 3 }, { 1, 2 } }));
	// Taking the record empties it, so the next check sees just the calls made after this point.
	physics->take();
	// Server index 0 goes away and each higher one drops by one: a's 3 becomes 2, b's 1 and 2
	// become 0 and 1. Stale indices here would make later calls reach the wrong shape.
	body->shape_owner_remove_shape(a, 0);
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "body_remove_shape 0" });
	EXPECT_EQ(indices(body), (std::vector<std::vector<int>>{ { 2 }, { 0, 1 } }));
	EXPECT_EQ(body->get_total_subshapes(), 3);
	EXPECT_EQ(physics->body_get_shape_count(body->get_rid()), 3);
	// The reverse lookup must agree with the shifted indices: 0 and 1 belong to b, 2 to a.
	const uint32_t expected_owner[] = { b, b, a };
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(body->shape_find_owner(i), expected_owner[i]) << i;
	}

	// Clearing removes entry 0 until none is left, each a removal of its own.
	body->shape_owner_clear_shapes(b);
	// Both removals name index 0, since b's second shape slides from 1 to 0 once the first is
	// gone. The shape of a slides from 2 to 0 over the two steps.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_remove_shape 0", "body_remove_shape 0" }));
	EXPECT_EQ(indices(body), (std::vector<std::vector<int>>{ { 0 }, {} }));
	free_object(body);
}

TEST_F(CollisionObjectTest, RefusalsReportTheirTextsAndChangeNothing) {
	StaticBody *body = make<StaticBody>("Body");
	const uint32_t owner = body->create_shape_owner(nullptr);
	body->shape_owner_add_shape(owner, box());
	// The setup calls are dropped here so that the empty record checked at the end speaks for the
	// refused calls alone.
	physics->take();
	ReportCapture capture;
	body->remove_shape_owner(9);
	body->shape_owner_set_disabled(9, true);
	EXPECT_FALSE(body->is_shape_owner_disabled(9));
	body->shape_owner_set_transform(9, Transform());
	EXPECT_EQ(body->shape_owner_get_transform(9), Transform());
	EXPECT_EQ(body->shape_owner_get_owner(9), nullptr);
	body->shape_owner_add_shape(9, box());
	body->shape_owner_add_shape(owner, Ref<Shape>());
	EXPECT_EQ(body->shape_owner_get_shape_count(9), 0);
	EXPECT_TRUE(body->shape_owner_get_shape(9, 0).is_null());
	EXPECT_TRUE(body->shape_owner_get_shape(owner, 1).is_null());
	EXPECT_EQ(body->shape_owner_get_shape_index(9, 0), -1);
	// An unknown owner and a bad shape id both return -1, so the two cases can be told apart only
	// by their reports.
	EXPECT_EQ(body->shape_owner_get_shape_index(owner, -1), -1);
	body->shape_owner_remove_shape(owner, 1);
	body->shape_owner_clear_shapes(9);
	// The body holds one shape, so index 1 is one past the end. The 0 that comes back is also the
	// id of the real owner; the report is what marks the refusal.
	EXPECT_EQ(body->shape_find_owner(1), 0u);
	// One entry for each refused call above, in the same order, since they are compared by
	// position. The condition is the text of the checked expression, so renaming a parameter or
	// local variable changes it: the first entry reads owner where the others read p_owner.
	const std::vector<std::pair<std::string, std::string>> expected = {
		{ "remove_shape_owner", "Condition \"!shapes.has(owner)\" is true." },
		{ "shape_owner_set_disabled", "Condition \"!shapes.has(p_owner)\" is true." },
		{ "is_shape_owner_disabled", "Condition \"!shapes.has(p_owner)\" is true. Returned: false" },
		{ "shape_owner_set_transform", "Condition \"!shapes.has(p_owner)\" is true." },
		{ "shape_owner_get_transform", "Condition \"!shapes.has(p_owner)\" is true. Returned: Transform()" },
		{ "shape_owner_get_owner", "Condition \"!shapes.has(p_owner)\" is true. Returned: nullptr" },
		{ "shape_owner_add_shape", "Condition \"!shapes.has(p_owner)\" is true." },
		{ "shape_owner_add_shape", "Condition \"p_shape.is_null()\" is true." },
		{ "shape_owner_get_shape_count", "Condition \"!shapes.has(p_owner)\" is true. Returned: 0" },
		{ "shape_owner_get_shape", "Condition \"!shapes.has(p_owner)\" is true. Returned: Ref<Shape>()" },
		{ "shape_owner_get_shape",
				"Index p_shape = 1 is out of bounds (shapes[p_owner].shapes.size() = 1)." },
		{ "shape_owner_get_shape_index", "Condition \"!shapes.has(p_owner)\" is true. Returned: -1" },
		{ "shape_owner_get_shape_index",
				"Index p_shape = -1 is out of bounds (shapes[p_owner].shapes.size() = 1)." },
		{ "shape_owner_remove_shape",
				"Index p_shape = 1 is out of bounds (shapes[p_owner].shapes.size() = 1)." },
		{ "shape_owner_clear_shapes", "Condition \"!shapes.has(p_owner)\" is true." },
		{ "shape_find_owner", "Index p_shape_index = 1 is out of bounds (total_subshapes = 1)." },
	};
	// A fatal check, because the loop below indexes the reports and would run past the end if one
	// were absent.
	ASSERT_EQ(capture.count(), expected.size());
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(capture.reports[i].function, expected[i].first) << i;
		EXPECT_EQ(capture.reports[i].condition, expected[i].second) << i;
	}
	EXPECT_TRUE(physics->take().empty());
	EXPECT_EQ(body->get_total_subshapes(), 1);
	free_object(body);
}

TEST_F(CollisionObjectTest, OwnerTransformAndDisabledReachEveryEntry) {
	StaticBody *body = make<StaticBody>("Body");
	const uint32_t owner = body->create_shape_owner(nullptr);
	// The owner has no shapes yet, so transform and flag are only kept in its record until the
	// adds below hand them to the server.
	body->shape_owner_set_transform(owner, Transform(Basis(), Vector3(1, 2, 3)));
	body->shape_owner_set_disabled(owner, true);
	physics->take();
	body->shape_owner_add_shape(owner, box());
	body->shape_owner_add_shape(owner, box());
	// New shapes take the owner's transform and flag.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_add_shape (1 2 3) true", "body_add_shape (1 2 3) true" }));
	// The flag is already true, so the setter returns without sending anything.
	body->shape_owner_set_disabled(owner, true);
	EXPECT_TRUE(physics->take().empty());
	// Each setter sends one call per shape of the owner, in index order, so two setters on two
	// shapes make four calls.
	body->shape_owner_set_disabled(owner, false);
	body->shape_owner_set_transform(owner, Transform(Basis(), Vector3(0, 1, 0)));
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_set_shape_disabled 0 false", "body_set_shape_disabled 1 false",
										"body_set_shape_transform 0 (0 1 0)", "body_set_shape_transform 1 (0 1 0)" }));
	EXPECT_EQ(body->shape_owner_get_transform(owner).origin, Vector3(0, 1, 0));
	free_object(body);
}

TEST_F(CollisionObjectTest, AFreedOwnerReadsBackAsNull) {
	StaticBody *body = make<StaticBody>("Body");
	Spatial *owner_node = make<Spatial>("Owner");
	const uint32_t owner = body->create_shape_owner(owner_node);
	EXPECT_EQ(body->shape_owner_get_owner(owner), owner_node);
	// The owner node dies before the body, which is the case a kept pointer would not survive; the
	// lookup by id finds nothing and gives null.
	free_object(owner_node);
	// The record keeps the id, never a pointer that outlives the object.
	EXPECT_EQ(body->shape_owner_get_owner(owner), nullptr);
	free_object(body);
}

TEST_F(CollisionObjectTest, LayerBitsWrapModuloThirtyTwoAndAreSentAtOnce) {
	StaticBody *body = make<StaticBody>("Body");
	physics->take();
	body->set_collision_layer(0);
	// 33 modulo 32 is 1, so bit 1 is set in an empty layer and the value becomes 2.
	body->set_collision_layer_bit(33, true);
	EXPECT_EQ(body->get_collision_layer(), 2u);
	body->set_collision_mask(1);
	// Bit 32 wraps to bit 0, which is the one bit set in mask 1. Clearing bit 0 afterwards leaves
	// 0.
	EXPECT_TRUE(body->get_collision_mask_bit(32));
	body->set_collision_mask_bit(0, false);
	// Each setter sends the whole new value straight away, even though the body is outside the
	// tree; the bit setters send the combined value, not the bit.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_set_collision_layer 0", "body_set_collision_layer 2",
										"body_set_collision_mask 1", "body_set_collision_mask 0" }));
	EXPECT_EQ(physics->body_get_collision_layer(body->get_rid()), 2u);
	free_object(body);
}

TEST_F(CollisionObjectTest, EnteringTheWorldSendsTransformSpaceThenPickability) {
	StaticBody *body = make<StaticBody>("Body");
	// The transform is set while the body is outside the tree, so it has to be sent when the body
	// enters.
	body->set_transform(Transform(Basis(), Vector3(0, 5, 0)));
	physics->take();
	body->set_ray_pickable(false);
	EXPECT_TRUE(physics->take().empty()); // outside the tree nothing is sent
	root->add_child(body);
	// The transform goes first, so the body already stands at (0, 5, 0) when it joins the space.
	// The pickable flag that was held back outside the tree follows last.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_set_state 0 (0 5 0)", "body_set_space space",
										"body_set_ray_pickable false" }));
	EXPECT_EQ(physics->body_get_space(body->get_rid()), root->find_world()->get_space());

	root->remove_child(body);
	// Leaving clears the space but does not free the server body, so the same body can enter again
	// below.
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "body_set_space none" });
	EXPECT_FALSE(physics->body_get_space(body->get_rid()).is_valid());
	root->add_child(body);
	// The filter keeps the state and space calls and leaves pickability out. The transform is sent
	// again on the second entry although it did not change.
	EXPECT_EQ(physics->with("body_set_s"), (std::vector<std::string>{ "body_set_state 0 (0 5 0)", "body_set_space space" }));
	root->remove_child(body);
	free_object(body);
}

TEST_F(CollisionObjectTest, PickabilityFollowsVisibilityInTheTree) {
	Spatial *parent = make<Spatial>("Parent", root);
	StaticBody *body = make<StaticBody>("Body", parent);
	physics->take();
	// The body itself is not hidden. Pickability follows its visibility in the tree, which a
	// hidden parent takes away.
	parent->hide();
	EXPECT_EQ(physics->with("body_set_ray"), std::vector<std::string>{ "body_set_ray_pickable false" });
	// Drops the calls made by hiding, so that the next check sees what showing sends and nothing
	// else.
	physics->take();
	parent->show();
	EXPECT_EQ(physics->with("body_set_ray"), std::vector<std::string>{ "body_set_ray_pickable true" });
	EXPECT_TRUE(physics->body_is_ray_pickable(body->get_rid()));
	root->remove_child(parent);
	// Freeing the parent frees the body below it too, so the body gets no call of its own.
	free_object(parent);
}

TEST_F(CollisionObjectTest, TransformChangesInTheWorldMoveTheServerObject) {
	StaticBody *body = make<StaticBody>("Body", root);
	// One step runs first, so that whatever is still pending from entering the tree is out before
	// the record is emptied.
	tree->iteration(STEP);
	physics->take();
	body->set_transform(Transform(Basis(), Vector3(3, 0, 0)));
	// The move is checked after a step has run, when the transform notification is sure to have
	// been delivered.
	tree->iteration(STEP);
	EXPECT_EQ(physics->with("body_set_state"), std::vector<std::string>{ "body_set_state 0 (3 0 0)" });
	EXPECT_EQ(Transform(physics->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM)).origin,
			Vector3(3, 0, 0));
	root->remove_child(body);
	free_object(body);
}

TEST_F(CollisionObjectTest, AttachesTheFullInstanceIdAndFreesTheBody) {
	StaticBody *body = make<StaticBody>("Body");
	// The id is copied while the body exists; after the free it can no longer be asked for it, and
	// the list of freed ids is searched for this copy.
	const RID rid = body->get_rid();
	EXPECT_EQ(physics->body_get_object_instance_id(rid), body->get_instance_id());
	free_object(body);
	EXPECT_NE(std::find(physics->freed.begin(), physics->freed.end(), rid), physics->freed.end());
}

TEST_F(CollisionObjectTest, WarningAndDebugShapesHaveNothingToShowHeadless) {
	StaticBody *body = make<StaticBody>("Body", root);
	EXPECT_EQ(body->get_configuration_warning(), String());
	const uint32_t owner = body->create_shape_owner(nullptr);
	body->shape_owner_add_shape(owner, box());
	physics->take();
	body->call("_update_debug_shapes");
	// Both methods are called by name with a real shape in place, and neither may send a server
	// call. With no debug shapes in use the body does not listen to the shape's changed signal
	// either.
	body->call("_shape_changed", body->shape_owner_get_shape(owner, 0));
	EXPECT_TRUE(physics->take().empty());
	EXPECT_FALSE(body->shape_owner_get_shape(owner, 0)->is_connected("changed", body, "_shape_changed"));
	root->remove_child(body);
	free_object(body);
}

TEST_F(CollisionObjectTest, PickingHooksReachTheScriptAndDeclareTheirSignals) {
	StaticBody *body = make<StaticBody>("Body");
	std::vector<std::string> order;
	FunctionScriptInstance *script = new_object<FunctionScriptInstance>();
	// The script answers to the enter method alone, so the exit hook must add nothing to the
	// order.
	script->method = "_mouse_enter";
	script->function = [&](const Variant **, int p_count) { order.push_back("script " + std::to_string(p_count)); };
	body->set_script_instance(script);
	EXPECT_TRUE(body->has_signal("mouse_entered") && body->has_signal("mouse_exited") && body->has_signal("input_event"));
	body->mouse_enter_hook();
	body->mouse_exit_hook();
	// One entry, with an argument count of 0: the enter hook passes nothing to the script.
	EXPECT_EQ(order, std::vector<std::string>{ "script 0" });
	MethodSignature input_event;
	ASSERT_TRUE(ClassDB::get_signal("CollisionObject", "input_event", &input_event));
	// Fatal, since the next line reads the last argument from the list. That last one must be the
	// shape index.
	ASSERT_EQ(input_event.arguments.size(), 5);
	EXPECT_EQ(input_event.arguments.back()->get().name, "shape_idx");
	free_object(body);
}

} // namespace
