// The node's side of the multiplayer layer: masters, the multiplayer API serving a node,
// remote-call modes, the remote-call entries' argument checks, and the editor description.

#include <gtest/gtest.h>

#include "core/io/multiplayer_api.h"
#include "core/project_settings.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

// Exercises the networking state a node keeps for itself, with no peer connected. The tests build
// recorder nodes, set a value through the node's own calls and read it back. A SceneTree is built
// just where the tree's multiplayer object matters; elsewhere the nodes stay detached, so modes
// and masters can be stored while remote calls are refused before sending. Expected error reports
// are collected by a ReportCapture that must be alive when the failing call runs.
TEST(NodeNetworkTest, NetworkMasterIsSetOnTheSubtreeOnRequest) {
	Node *a = new_recorder("A");
	Node *b = new_recorder("B");
	Node *c = new_recorder("C");
	a->add_child(b);
	b->add_child(c);
	EXPECT_EQ(a->get_network_master(), 1);
	// The one-argument form descends the whole subtree: C, two levels down, also gets 5.
	a->set_network_master(5);
	EXPECT_EQ(c->get_network_master(), 5);
	a->set_network_master(7, false);
	EXPECT_EQ(a->get_network_master(), 7);
	EXPECT_EQ(b->get_network_master(), 5);
	// Joining a parent does not hand its master down: A has 7 by now, yet the late child keeps the
	// default 1.
	Node *late = new_recorder("Late");
	a->add_child(late);
	EXPECT_EQ(late->get_network_master(), 1);
	free_object(a);
}

TEST(NodeNetworkTest, TheServingMultiplayerApi) {
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	// A running tree is not enough: until the node is inside it or has its own object, the
	// reference is null.
	Node *n = new_recorder("N");
	EXPECT_TRUE(n->get_multiplayer().is_null());
	Ref<MultiplayerAPI> own;
	own.create_new();
	n->set_custom_multiplayer(own);
	EXPECT_EQ(n->get_multiplayer(), own);
	// A null custom object gives the choice back to the tree, so after entering it the node
	// answers with the tree's own object.
	n->set_custom_multiplayer(Ref<MultiplayerAPI>());
	tree->get_root()->add_child(n);
	EXPECT_EQ(n->get_multiplayer(), tree->get_multiplayer());
	EXPECT_EQ(static_cast<Object *>(n->get("multiplayer")), tree->get_multiplayer().ptr());

	{
		ReportCapture capture;
		// Without a peer the unique id is 0 (reported by the multiplayer layer).
		EXPECT_FALSE(n->is_network_master());
		// Ownership compares the master with the unique id, so master 0 equals the id 0 reported
		// without a peer, and the answer turns true.
		n->set_network_master(0);
		EXPECT_TRUE(n->is_network_master());
	}
	tree->get_root()->remove_child(n);
	{
		ReportCapture capture;
		EXPECT_FALSE(n->is_network_master());
		EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: false");
	}
	free_object(n);
	tree->finish();
	free_object(tree);
}

TEST(NodeNetworkTest, RpcModesAreStoredPerName) {
	Node *n = new_recorder("N");
	int mode = -1;
	EXPECT_FALSE(n->get_rpc_method_mode("fire", &mode));
	n->rpc_config("fire", MultiplayerAPI::RPC_MODE_MASTER);
	n->rpc_config("fire", MultiplayerAPI::RPC_MODE_PUPPETSYNC);
	ASSERT_TRUE(n->get_rpc_method_mode("fire", &mode));
	EXPECT_EQ(mode, MultiplayerAPI::RPC_MODE_PUPPETSYNC);
	// Disabling removes the stored entry, so the lookup returns false just as it does for a name
	// that was not configured.
	n->rpc_config("fire", MultiplayerAPI::RPC_MODE_DISABLED);
	EXPECT_FALSE(n->get_rpc_method_mode("fire", &mode));
	n->rpc_config("never_set", MultiplayerAPI::RPC_MODE_DISABLED);

	n->rset_config("health", 99); // Stored as given.
	ASSERT_TRUE(n->get_rpc_property_mode("health", &mode));
	EXPECT_EQ(mode, 99);
	// Method and property modes are looked up separately: a mode set for the property "health"
	// does not show up as a method's.
	EXPECT_FALSE(n->get_rpc_method_mode("health", &mode));
	free_object(n);
}

TEST(NodeNetworkTest, RemoteCallEntriesCheckTheirArguments) {
	Node *n = new_recorder("N");
	const Variant name = "fire";
	const Variant peer = 3;
	// Numeric but not an INT: the cases below expect 3.0 to be refused as a peer id, without
	// conversion.
	const Variant real = 3.0;
	struct Case {
		const char *method;
		std::vector<const Variant *> args;
		Variant::CallError::Error error;
		// Its meaning depends on the error: with too few arguments it is the number required, with
		// an invalid argument the index of the offending one.
		int detail;
		Variant::Type expected;
	} cases[] = {
		{ "rpc", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, Variant::NIL },
		{ "rpc_unreliable", { &peer }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant::STRING },
		{ "rpc_id", { &peer }, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 2, Variant::NIL },
		{ "rpc_id", { &name, &name }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant::INT },
		{ "rpc_unreliable_id", { &real, &name }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant::INT },
		{ "rpc_id", { &peer, &peer }, Variant::CallError::CALL_INVALID_ARGUMENT, 1, Variant::STRING },
	};
	ReportCapture capture;
	for (const Case &c : cases) {
		Variant::CallError error;
		// The case is const, so its vector yields constant pointer slots; the copy gives call() an
		// array it may take as writable.
		std::vector<const Variant *> args = c.args;
		n->call(c.method, args.data(), int(args.size()), error);
		EXPECT_EQ(error.error, c.error) << c.method;
		EXPECT_EQ(error.detail, c.detail) << c.method;
		if (c.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
			EXPECT_EQ(error.expected_type, c.expected) << c.method;
		}
	}
	// Refused calls are told through the call error only.
	EXPECT_EQ(capture.count(), 0u);

	// Well-formed, but outside the tree nothing is sent.
	Variant::CallError error;
	// Peer id and method name come first; the third value is payload for the remote method.
	const Variant *args[] = { &peer, &name, &real };
	n->call("rpc_id", args, 3, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true.");
	EXPECT_EQ(capture.last().function, "rpcp");
	// The property variant is refused at the same point, but from its own sending function.
	n->rset_unreliable_id(2, "health", 5);
	EXPECT_EQ(capture.last().function, "rsetp");
	EXPECT_EQ(capture.count(), 2u);
	free_object(n);
}

TEST(NodeNetworkTest, EditorDescriptionLivesInTheMetadata) {
	Node *n = new_recorder("N");
	EXPECT_EQ(n->_get_editor_description(), "");
	n->set("editor_description", "");
	// An empty description reads the same whether stored or absent, so the metadata entry itself
	// is what shows that the set took place.
	EXPECT_TRUE(n->has_meta("_editor_description_"));
	EXPECT_EQ(n->_get_editor_description(), "");
	n->_set_editor_description("guards the door");
	EXPECT_EQ(String(n->get("editor_description")), "guards the door");
	free_object(n);
}
