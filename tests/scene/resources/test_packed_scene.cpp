// Scene states: their queries, the bundle dictionary, packing live trees and instancing
// them back, and the lookups packing runs against earlier states.

#include <gtest/gtest.h>

#include <thread>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/engine.h"
#include "scene/main/instance_placeholder.h"
#include "tests/scene/resources/scene_test_support.h"
#include "tests/test_utils.h"

namespace {

// Most tests here build a scene state in one of three ways: record by record through the add
// calls, from a bundle dictionary, or by packing a live node tree. They then query it, bundle it
// again or instance it, and compare the result with literal table indices and values. Failing
// calls run under a ReportCapture, so a test checks both the returned failure value and the text
// of the report. Trees that a test owns sit in a TreeHolder, because an instanced or hand-made
// root belongs to no running scene. Class registration happens once, in the global environment,
// before the first test runs.
class PackedSceneTest : public SceneFormatFixture {};

class PackedSceneClasses : public SceneTestClasses {
public:
	// Defined below the probe classes, because it registers them and needs their full definitions.
	void SetUp() override;
};

// Runs during static initialisation, so the environment is known before the test run starts.
// GoogleTest takes ownership of the object and deletes it, so nothing here may free it.
const ::testing::Environment *const scene_test_classes = ::testing::AddGlobalTestEnvironment(new PackedSceneClasses);

// Frees a detached tree when the test leaves.
struct TreeHolder {
	// Null when instancing failed. The destructor then has nothing to free, so a test can put the
	// result straight into a holder and check it afterwards.
	Node *root = nullptr;
	explicit TreeHolder(Node *p_root) :
			root(p_root) {}
	~TreeHolder() {
		if (root) {
			free_object(root);
		}
	}
};

Vector<int> ints(std::initializer_list<int> p_values) {
	Vector<int> v;
	for (int i : p_values) {
		v.push_back(i);
	}
	return v;
}

PoolVector<int> pool(std::initializer_list<int> p_values) {
	PoolVector<int> v;
	for (int i : p_values) {
		v.push_back(i);
	}
	return v;
}

// A bundle of one root record named "Root" of class "Node".
Dictionary root_bundle() {
	// The smallest bundle that is accepted. Tests change one key at a time in a fresh copy, so a
	// refusal can be traced to that one change.
	Dictionary d;
	PoolStringArray names;
	// Records refer to names by position: "Root" is 0 and "Node" is 1.
	names.push_back("Root");
	names.push_back("Node");
	d["names"] = names;
	d["variants"] = Array();
	d["node_count"] = 1;
	// One record is parent, owner, type, name, instance, then a property count with its name/value
	// pairs, then a group count with its names. Here parent, owner and instance are -1 for none,
	// type 1 is "Node", name 0 is "Root", and both counts are 0, which makes seven integers.
	d["nodes"] = pool({ -1, -1, 1, 0, -1, 0, 0 });
	d["conn_count"] = 0;
	d["conns"] = PoolVector<int>();
	d["node_paths"] = Array();
	d["editable_instances"] = Array();
	d["version"] = 2;
	return d;
}

// The tables of two states, compared entry by entry.
void expect_same_tables(const Ref<SceneState> &p_a, const Ref<SceneState> &p_b) {
	// Each size is asserted before its loop because the loop indexes both tables with one counter.
	// A failed ASSERT leaves only this helper, so the calling test carries on after it.
	ASSERT_EQ(p_a->get_names().size(), p_b->get_names().size());
	for (int i = 0; i < p_a->get_names().size(); i++) {
		EXPECT_EQ(p_a->get_names()[i], p_b->get_names()[i]) << i;
	}
	ASSERT_EQ(p_a->get_variants().size(), p_b->get_variants().size());
	for (int i = 0; i < p_a->get_variants().size(); i++) {
		// Values are compared by content, while the records below compare indices. Two states
		// therefore match only if their tables also have the same order.
		EXPECT_TRUE(p_a->get_variants()[i].deep_equal(p_b->get_variants()[i])) << i;
	}
	ASSERT_EQ(p_a->get_node_count(), p_b->get_node_count());
	for (int i = 0; i < p_a->get_node_count(); i++) {
		const SceneState::NodeData &x = p_a->get_nodes()[i];
		const SceneState::NodeData &y = p_b->get_nodes()[i];
		EXPECT_EQ(x.parent, y.parent);
		EXPECT_EQ(x.owner, y.owner);
		EXPECT_EQ(x.type, y.type);
		EXPECT_EQ(x.name, y.name);
		EXPECT_EQ(x.instance, y.instance);
		EXPECT_EQ(x.index, y.index);
		ASSERT_EQ(x.properties.size(), y.properties.size());
		for (int j = 0; j < x.properties.size(); j++) {
			EXPECT_EQ(x.properties[j].name, y.properties[j].name);
			EXPECT_EQ(x.properties[j].value, y.properties[j].value);
		}
		EXPECT_EQ(x.groups, y.groups);
	}
	ASSERT_EQ(p_a->get_connection_count(), p_b->get_connection_count());
	for (int i = 0; i < p_a->get_connection_count(); i++) {
		const SceneState::ConnectionData &x = p_a->get_connections()[i];
		const SceneState::ConnectionData &y = p_b->get_connections()[i];
		EXPECT_EQ(x.from, y.from);
		EXPECT_EQ(x.to, y.to);
		EXPECT_EQ(x.signal, y.signal);
		EXPECT_EQ(x.method, y.method);
		EXPECT_EQ(x.flags, y.flags);
		EXPECT_EQ(x.binds, y.binds);
	}
	EXPECT_EQ(p_a->get_node_paths(), p_b->get_node_paths());
	EXPECT_EQ(p_a->get_editable_instances(), p_b->get_editable_instances());
	EXPECT_EQ(p_a->get_base_scene(), p_b->get_base_scene());
}

} // namespace

TEST_F(PackedSceneTest, AnEmptyStateAnswersEveryIndexWithItsFailureValue) {
	Ref<PackedScene> scene;
	scene.create_new();
	// The state is taken once and queried directly. It belongs to the scene, so whatever is done
	// through this reference shows up in scene->instance() too.
	const Ref<SceneState> state = scene->get_state();
	EXPECT_FALSE(scene->can_instance());
	EXPECT_EQ(state->get_node_count(), 0);
	EXPECT_EQ(state->get_connection_count(), 0);

	// Opened after the two count queries, so it holds just the eight indexed queries that follow,
	// one report each. The first six check the index against the nodes and the last two against
	// the connections, which is why reports[0] and last() name different tables.
	ReportCapture capture;
	EXPECT_EQ(state->get_node_type(0), StringName());
	EXPECT_EQ(state->get_node_path(0), NodePath());
	EXPECT_EQ(state->get_node_index(0), -1);
	EXPECT_EQ(state->get_node_property_count(0), -1);
	EXPECT_EQ(state->get_node_property_value(0, 0).get_type(), Variant::NIL);
	EXPECT_FALSE(state->is_node_instance_placeholder(0));
	EXPECT_EQ(state->get_connection_flags(0), -1);
	EXPECT_EQ(state->get_connection_binds(0).size(), 0);
	ASSERT_EQ(capture.count(), 8u);
	EXPECT_EQ(capture.reports[0].condition, "Index p_idx = 0 is out of bounds (nodes.size() = 0).");
	EXPECT_EQ(capture.last().condition, "Index p_idx = 0 is out of bounds (connections.size() = 0).");

	EXPECT_EQ(scene->instance(), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"nc == 0\" is true. Returned: nullptr");
	// The state is still empty, yet the report names the edit state and not the node count: the
	// edit state is checked first.
	EXPECT_EQ(scene->instance(PackedScene::GEN_EDIT_STATE_MAIN), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"p_edit_state != GEN_EDIT_STATE_DISABLED\" is true. Returned: nullptr");
}

TEST_F(PackedSceneTest, NodePathsOwnersAndInstancesOfRecords) {
	Ref<SceneState> state;
	state.create_new();
	const int root = state->add_name("Root");
	const int child = state->add_name("Child");
	const int leaf = state->add_name("Leaf");
	const int type = state->add_name("Node");
	const int base = state->add_value(Ref<PackedScene>());
	// Records 0 to 2 form a chain: the root, "Child" below it, and a second "Child" below the
	// first. Sharing one name between two records shows that paths are built from parent links and
	// not by searching for a name.
	state->add_node(-1, -1, type, root, -1, -1);
	state->add_node(0, 0, type, child, -1, -1);
	state->add_node(1, 0, type, child, -1, 2);
	// The first stored path has index 0, so the returned value is the bare flag. A parent field
	// with this flag is an index into the path table, not into the records.
	const int ab = state->add_node_path(NodePath("A/B"));
	EXPECT_EQ(ab, SceneState::FLAG_NODE_PATH);
	state->add_node(ab, -1, SceneState::TYPE_FROM_INSTANCE, leaf, -1, -1);

	const struct {
		int idx;
		bool for_parent;
		const char *path;
	} cases[] = {
		{ 0, false, "." },
		{ 0, true, "" },
		{ 1, false, "./Child" },
		{ 1, true, "." },
		{ 2, false, "./Child/Child" },
		{ 2, true, "./Child" },
		{ 3, false, "A/B/Leaf" },
		{ 3, true, "A/B" },
	};
	// A path is built by walking up the parents. Record 2 goes to record 1 and then to the root,
	// giving "./Child/Child". Record 3 has a stored path as its parent, so the walk ends there and
	// the result is "A/B/Leaf" without a leading dot. With for_parent the record's own name is
	// left out, and for the root that leaves nothing.
	for (const auto &c : cases) {
		EXPECT_EQ(std_text(state->get_node_path(c.idx, c.for_parent)), c.path) << c.idx << " " << c.for_parent;
	}
	// Owner -1 gives an empty path, whereas owner 0 gives ".", so having no owner stays distinct
	// from being owned by the root.
	EXPECT_EQ(state->get_node_owner_path(0), NodePath());
	EXPECT_EQ(std_text(state->get_node_owner_path(1)), ".");
	EXPECT_EQ(state->get_node_type(3), StringName());
	// -1 has bit 30 set, yet is no placeholder.
	EXPECT_FALSE(state->is_node_instance_placeholder(1));
	EXPECT_EQ(state->get_node_instance_placeholder(1), String());

	// Only the root of an inherited scene reports the base scene as its instance.
	Ref<PackedScene> base_scene;
	base_scene.create_new();
	// Empties the tables so that "Root" becomes name 0 again, which the literal 0 in the two
	// records below relies on.
	state->clear();
	state->add_name("Root");
	const int v = state->add_value(base_scene);
	// Takes the index of the value that holds the scene, not the scene itself. The two records
	// that follow both have instance -1, so the answer for record 0 can only come from here.
	state->set_base_scene(v);
	state->add_node(-1, -1, SceneState::TYPE_FROM_INSTANCE, 0, -1, -1);
	state->add_node(0, -1, SceneState::TYPE_FROM_INSTANCE, 0, -1, -1);
	EXPECT_EQ(state->get_node_instance(0), base_scene);
	EXPECT_TRUE(state->get_node_instance(1).is_null());
	(void)base;

	ReportCapture capture;
	// Bind 0 is valid, but bind 5 is past the single value. One bad bind refuses the whole
	// connection, so the count stays at 0 and no partial record is left.
	state->add_connection(0, 0, 0, 0, 0, ints({ 0, 5 }));
	EXPECT_EQ(state->get_connection_count(), 0);
	EXPECT_EQ(capture.last().condition, "Index p_binds[i] = 5 is out of bounds (variants.size() = 1).");
}

TEST_F(PackedSceneTest, BundleLayoutAndTheNameField) {
	Ref<SceneState> state;
	state.create_new();
	state->set_bundled_scene(root_bundle());
	Dictionary d = state->get_scene_bundle();
	// The dictionary keeps insertion order, so this pins the order in which keys are written.
	// There is no "base_scene" key because this state has no base scene.
	EXPECT_EQ(std_text(String(Variant(d.keys()))), "[names, variants, node_count, nodes, conn_count, conns, node_paths, editable_instances, version]");
	const PoolVector<int> nodes = d["nodes"];
	EXPECT_EQ(Variant(nodes).deep_equal(Variant(pool({ -1, -1, 1, 0, -1, 0, 0 }))), true);
	EXPECT_EQ(int(d["node_count"]), 1);

	// The name field carries two numbers: the name in the low 18 bits and the child index plus one
	// in the 14 bits above. Index 3 gives 4 * 262144 + 5 = 1048581. Index 16382 fills all the
	// upper bits and makes the integer negative, so reading needs an unsigned shift; a signed one
	// would yield -2. Index 16383 would need 16384, which does not fit, so it is stored like -1,
	// as no index.
	const struct {
		int name;
		int index;
		int field;
		int read_index;
	} fields[] = {
		{ 5, 3, 1048581, 3 },
		{ 5, 16382, int(0xFFFC0005u), 16382 },
		{ 5, 16383, 5, -1 },
		{ 5, -1, 5, -1 },
	};
	for (const auto &f : fields) {
		Ref<SceneState> s;
		s.create_new();
		// Six names make name 5 a valid entry; otherwise reading the bundle back would be refused
		// before the index could be compared.
		for (int i = 0; i < 6; i++) {
			s->add_name(StringName(String::from_int64(i)));
		}
		s->add_node(-1, -1, 1, f.name, -1, f.index);
		Dictionary b = s->get_scene_bundle();
		const PoolVector<int> n = b["nodes"];
		// Position 3 is the name field of the first record, after parent, owner and type.
		EXPECT_EQ(n[3], f.field) << f.index;
		Ref<SceneState> back;
		back.create_new();
		back->set_bundled_scene(b);
		ASSERT_EQ(back->get_node_count(), 1);
		EXPECT_EQ(back->get_node_index(0), f.read_index);
		EXPECT_EQ(back->get_nodes()[0].name, 5);
	}
}

TEST_F(PackedSceneTest, MalformedBundlesAreRefusedAndLeaveTheState) {
	struct Case {
		const char *what;
		std::function<void(Dictionary &)> edit;
		// Null means that the wording is not checked; the case still has to give exactly one
		// report.
		const char *condition;
	};
	const Case cases[] = {
		{ "no names", [](Dictionary &d) { d.erase("names"); }, "Condition \"!p_dictionary.has(\"names\")\" is true." },
		{ "no conns", [](Dictionary &d) { d.erase("conns"); }, "Condition \"!p_dictionary.has(\"conns\")\" is true." },
		{ "newer", [](Dictionary &d) { d["version"] = 3; }, "Condition \"version > 2\" is true." },
		{ "short nodes", [](Dictionary &d) { d["node_count"] = 8; }, "Condition \"snodes.size() < node_count\" is true." },
		{ "short conns", [](Dictionary &d) { d["conn_count"] = 1; }, "Condition \"sconns.size() < conn_count\" is true." },
		{ "record overruns", [](Dictionary &d) { d["nodes"] = pool({ -1, -1, 1, 0, -1, 9, 0 }); }, nullptr },
		{ "negative count", [](Dictionary &d) { d["nodes"] = pool({ -1, -1, 1, 0, -1, -2, 0 }); }, nullptr },
		{ "type outside names", [](Dictionary &d) { d["nodes"] = pool({ -1, -1, 7, 0, -1, 0, 0 }); }, nullptr },
		{ "root with a parent", [](Dictionary &d) { d["nodes"] = pool({ 0, -1, 1, 0, -1, 0, 0 }); }, nullptr },
		{ "later parent",
				[](Dictionary &d) {
					d["node_count"] = 2;
					// Record 1 names itself as its parent. A parent must be an earlier record,
					// since instancing goes through the records in order and needs the parent node
					// to exist already.
					d["nodes"] = pool({ -1, -1, 1, 0, -1, 0, 0, 1, -1, 1, 0, -1, 0, 0 });
				},
				nullptr },
		{ "instance outside values", [](Dictionary &d) { d["nodes"] = pool({ -1, -1, 1, 0, 4, 0, 0 }); }, nullptr },
		{ "property outside values", [](Dictionary &d) { d["nodes"] = pool({ -1, -1, 1, 0, -1, 1, 0, 0, 0 }); }, nullptr },
		{ "group outside names", [](Dictionary &d) { d["nodes"] = pool({ -1, -1, 1, 0, -1, 0, 1, 2 }); }, nullptr },
		{ "connection to a path that is not there",
				[](Dictionary &d) {
					d["conn_count"] = 1;
					// The fields are from, to, signal, method, flags and bind count. The target is
					// entry 0 of the path table, which is empty in this bundle.
					d["conns"] = pool({ 0, SceneState::FLAG_NODE_PATH, 0, 1, 2, 0 });
				},
				nullptr },
		{ "base scene outside values", [](Dictionary &d) { d["base_scene"] = 0; }, nullptr },
	};
	for (const Case &c : cases) {
		Ref<SceneState> state;
		state.create_new();
		// The state is filled with the good bundle first, so that a refused one has something to
		// damage. Reading into an empty state would not show whether the old tables survive.
		state->set_bundled_scene(root_bundle());
		Dictionary d = root_bundle();
		c.edit(d);
		ReportCapture capture;
		state->set_bundled_scene(d);
		// Exactly one report means that reading stops at the first fault and does not go on
		// through the rest of a bad bundle.
		ASSERT_EQ(capture.count(), 1u) << c.what;
		if (c.condition) {
			EXPECT_EQ(capture.last().condition, c.condition) << c.what;
		}
		Ref<SceneState> expected;
		expected.create_new();
		expected->set_bundled_scene(root_bundle());
		expect_same_tables(state, expected);
		// What stays is still a scene that instances.
		TreeHolder tree(state->instance(SceneState::GEN_EDIT_STATE_DISABLED));
		EXPECT_NE(tree.root, nullptr) << c.what;
	}

	// A bundle without a version is read as it is; an empty names array keeps the names.
	Ref<SceneState> state;
	state.create_new();
	Dictionary d = root_bundle();
	d.erase("version");
	state->set_bundled_scene(d);
	EXPECT_EQ(state->get_node_count(), 1);
	// The state still holds "Root" from the previous read, and the new bundle brings no names.
	// Record 0 refers to name 0, which therefore still resolves to the old entry.
	d["names"] = PoolStringArray();
	state->set_bundled_scene(d);
	EXPECT_EQ(state->get_node_name(0), StringName("Root"));
}

TEST_F(PackedSceneTest, PackingKeepsOwnedNodesChangedValuesAndPersistentLinks) {
	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	SceneTestNode *a = add(root, "A", root);
	SceneTestNode *b = add(a, "B", root);
	SceneTestNode *stranger = new_node("Stranger"); // No owner: not part of the scene.
	a->add_child(stranger);
	Node *plain = new_object<Node>();
	plain->post_initialize();
	plain->set_name("Plain");
	b->add_child(plain);
	// The owner is set after the node has been added below root, so root is already one of its
	// ancestors.
	plain->set_owner(root);

	a->value = 7;
	b->value = 7; // Shares its value with A.
	b->ratio = 0.5f;
	a->add_to_group("kept", true);
	// Added without the persistent argument, so the group is left out of the packed state, unlike
	// "kept".
	a->add_to_group("passing");
	ASSERT_EQ(b->connect("pinged", a, "on_ping", make_variant_vector(3), Object::CONNECT_PERSIST), OK);
	ASSERT_EQ(b->connect("pinged", root, "on_ping"), OK); // Not persistent: not packed.
	ASSERT_EQ(stranger->connect("pinged", root, "on_ping", Vector<Variant>(), Object::CONNECT_PERSIST), OK);

	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);
	const Ref<SceneState> state = scene->get_state();

	// Names and values in order of first request.
	const char *names[] = { "Root", "SceneTestNode", "A", "value", "kept", "B", "ratio", "Plain", "Node", "on_ping", "pinged" };
	// Nodes are packed before connections, depth first. Root takes "Root" and its class, A adds
	// "A", "value" and "kept", B adds "B" and "ratio", and Plain adds "Plain" and "Node". The
	// connection names come last, the method ahead of the signal. A string that was already stored
	// gets its old index, so "SceneTestNode" appears once for three nodes.
	ASSERT_EQ(state->get_names().size(), int(sizeof(names) / sizeof(names[0])));
	for (int i = 0; i < state->get_names().size(); i++) {
		EXPECT_EQ(std_text(state->get_names()[i]), names[i]) << i;
	}
	// Three entries for four stored uses: the 7 of A and B is shared, 0.5 is B's ratio, and 3 is
	// the bind, which comes last because connections are packed after the nodes.
	ASSERT_EQ(state->get_variants().size(), 3);
	EXPECT_EQ(int(state->get_variants()[0]), 7);
	EXPECT_EQ(float(state->get_variants()[1]), 0.5f);
	EXPECT_EQ(int(state->get_variants()[2]), 3);

	ASSERT_EQ(state->get_node_count(), 4);
	// Fields are table indices. The last row reads: below record 2 (B), owned by record 0, class
	// name 8 ("Node"), own name 7 ("Plain").
	const int expected[][6] = {
		// parent, owner, type, name, instance, index
		{ -1, -1, 1, 0, -1, -1 },
		{ 0, 0, 1, 2, -1, -1 },
		{ 1, 0, 1, 5, -1, -1 },
		{ 2, 0, 8, 7, -1, -1 },
	};
	for (int i = 0; i < 4; i++) {
		const SceneState::NodeData &nd = state->get_nodes()[i];
		const int got[6] = { nd.parent, nd.owner, nd.type, nd.name, nd.instance, nd.index };
		for (int j = 0; j < 6; j++) {
			EXPECT_EQ(got[j], expected[i][j]) << "record " << i << " field " << j;
		}
	}
	// Only "value" is stored for A, because its ratio was never changed; B changed both.
	EXPECT_EQ(state->get_node_property_count(1), 1);
	EXPECT_EQ(state->get_node_property_count(2), 2);
	EXPECT_EQ(state->get_nodes()[1].properties[0].value, state->get_nodes()[2].properties[0].value);
	EXPECT_EQ(state->get_node_groups(1).size(), 1);
	EXPECT_EQ(state->get_node_groups(1)[0], "kept");

	// Only persistent connections; the one of the node without an owner is kept by path.
	ASSERT_EQ(state->get_connection_count(), 2);
	// No leading dot here: the source has no record, so its path comes from the path table. The
	// paths of connection 0 are built by walking records and start with "./".
	EXPECT_EQ(std_text(state->get_connection_source(1)), "A/Stranger");
	EXPECT_EQ(std_text(state->get_connection_target(1)), ".");
	EXPECT_EQ(std_text(state->get_connection_source(0)), "./A/B");
	EXPECT_EQ(std_text(state->get_connection_target(0)), "./A");
	EXPECT_EQ(state->get_connection_flags(0), Object::CONNECT_PERSIST);
	EXPECT_EQ(int(state->get_connection_binds(0)[0]), 3);

	// Bundle round trip gives equal tables.
	Ref<SceneState> copy;
	copy.create_new();
	copy->set_bundled_scene(state->get_scene_bundle());
	expect_same_tables(state, copy);

	// Instancing gives the tree back.
	TreeHolder instance(scene->instance());
	ASSERT_NE(instance.root, nullptr);
	SceneTestNode *ia = Object::cast_to<SceneTestNode>(instance.root->get_node_or_null(NodePath("A")));
	SceneTestNode *ib = Object::cast_to<SceneTestNode>(instance.root->get_node_or_null(NodePath("A/B")));
	ASSERT_TRUE(ia && ib);
	EXPECT_EQ(ia->get_child_count(), 1); // The stranger is not part of the scene.
	EXPECT_EQ(ia->value, 7);
	EXPECT_EQ(ib->ratio, 0.5f);
	EXPECT_EQ(ib->get_owner(), instance.root);
	EXPECT_TRUE(ia->is_in_group("kept"));
	EXPECT_FALSE(ia->is_in_group("passing"));
	EXPECT_NE(instance.root->get_node_or_null(NodePath("A/B/Plain")), nullptr);
	// Emitting proves that the connection was really made between the new nodes, bound value
	// included, and that it was made once.
	ib->emit_signal("pinged");
	EXPECT_EQ(ia->pings, 1);
}

TEST_F(PackedSceneTest, PackingFailures) {
	Ref<PackedScene> scene;
	scene.create_new();
	ReportCapture capture;
	EXPECT_EQ(scene->pack(nullptr), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_scene\" is null.");

	// A sub-scene whose file does not load fails the pack and leaves the state empty.
	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	// Packs successfully first, so that the zero counts after the failure show the state being
	// emptied and not merely never filled.
	ASSERT_EQ(scene->pack(root), OK);
	EXPECT_EQ(scene->get_state()->get_node_count(), 1);
	SceneTestNode *sub = add(root, "Sub", root);
	// A file name on a node below the root marks it as an instance of another scene, which packing
	// has to load in order to compare against it.
	sub->set_filename("res://missing.tscn");
	EXPECT_EQ(scene->pack(root), ERR_CANT_OPEN);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: err");
	EXPECT_EQ(scene->get_state()->get_node_count(), 0);
	EXPECT_EQ(scene->get_state()->get_names().size(), 0);

	// Marked to load as a placeholder, it is stored as its path.
	sub->set_scene_instance_load_placeholder(true);
	// The same missing file no longer matters: only its path is kept as a value, and the record is
	// flagged so that instancing makes an InstancePlaceholder and loads nothing.
	ASSERT_EQ(scene->pack(root), OK);
	ASSERT_EQ(scene->get_state()->get_node_count(), 2);
	EXPECT_TRUE(scene->get_state()->is_node_instance_placeholder(1));
	EXPECT_EQ(scene->get_state()->get_node_instance_placeholder(1), "res://missing.tscn");

	TreeHolder instance(scene->instance());
	ASSERT_NE(instance.root, nullptr);
	InstancePlaceholder *ip = Object::cast_to<InstancePlaceholder>(instance.root->get_child(0));
	ASSERT_NE(ip, nullptr);
	EXPECT_EQ(ip->get_instance_path(), "res://missing.tscn");
	EXPECT_TRUE(ip->get_scene_instance_load_placeholder());
}

TEST_F(PackedSceneTest, InstancingFallsBackAndCleansUp) {
	Ref<PackedScene> scene;
	scene.create_new();
	const Ref<SceneState> state = scene->get_state();
	const int root = state->add_name("Root");
	const int node = state->add_name("Node");
	const int ghost = state->add_name("Ghost");
	const int missing = state->add_name("NoSuchClass");
	const int item = state->add_name("SceneTestItem");
	const int value = state->add_name("value");
	const int seven = state->add_value(7);
	state->add_node(-1, -1, node, root, -1, -1);
	state->add_node(0, 0, node, state->add_name("First"), -1, -1);
	state->add_node(0, 0, node, state->add_name("Second"), -1, -1);
	// An unknown class and one that is not a node: both become plain nodes.
	const int g = state->add_node(0, 0, missing, ghost, -1, 0);
	// The property belongs to the class that could not be created. It is set on the plain fallback
	// node, and the call still has to return a tree.
	state->add_node_property(g, value, seven);
	state->add_node(0, 0, item, state->add_name("NotANode"), -1, -1);
	// Its parent is a path that does not resolve: a stray, freed before the call returns.
	const int lost = state->add_node_path(NodePath("./Nowhere"));
	state->add_node(lost, 0, node, state->add_name("Lost"), -1, -1);

	ReportCapture capture;
	TreeHolder tree(scene->instance());
	ASSERT_NE(tree.root, nullptr);
	// First, Second, Ghost and NotANode. Lost is not among them, because its parent path leads
	// nowhere. Ghost has index 0 and moves to the front, which leaves NotANode at position 3.
	ASSERT_EQ(tree.root->get_child_count(), 4);
	// The index moved the fallback node to the front.
	EXPECT_EQ(tree.root->get_child(0)->get_name(), StringName("Ghost"));
	EXPECT_EQ(tree.root->get_child(0)->get_class(), "Node");
	EXPECT_EQ(tree.root->get_child(3)->get_class(), "Node");
	EXPECT_EQ(tree.root->get_node_or_null(NodePath("Lost")), nullptr);
	EXPECT_TRUE(capture.has_condition("Node Ghost of type NoSuchClass cannot be created. A placeholder will be created instead."));
	EXPECT_TRUE(capture.has_condition("Node NotANode of type SceneTestItem cannot be created. A placeholder will be created instead."));

	// A group outside the names fails the whole call; the nodes made so far are freed
	// (the live-block check of every test sees a leak otherwise).
	state->add_node(0, 0, node, root, -1, -1);
	// Written straight into the record and not through add_node_group, so that the bad index is
	// met by instance() itself, after earlier nodes have been created.
	const_cast<SceneState::NodeData &>(state->get_nodes()[state->get_node_count() - 1]).groups.push_back(999);
	EXPECT_EQ(scene->instance(), nullptr);
	EXPECT_TRUE(capture.has_condition("Index n.groups[j] = 999 is out of bounds (sname_count = " + std::to_string(state->get_names().size()) + ")."));
}

TEST_F(PackedSceneTest, RecordsThatPointOutsideTheirTablesFailCleanly) {
	// What the text reader stores is checked again where it is used: a nameless node tag,
	// a parent index past the records, a connection to a missing path.
	const struct {
		const char *what;
		int parent;
		int name;
		const char *condition;
	} cases[] = {
		{ "nameless", 0, -1, "Index n.name = -1 is out of bounds (sname_count = 2)." },
		{ "parent past the records", 5, 0, "Index n.parent &FLAG_MASK = 5 is out of bounds (nc = 2)." },
		{ "parent path past the table", SceneState::FLAG_NODE_PATH | 3, 0, "Index n.parent &FLAG_MASK = 3 is out of bounds (path_count = 0)." },
	};
	// Each state has two names and two records, a good root and a bad child. Parent 5 is past the
	// two records. With the flag set, the low bits give path 3, which is past an empty path table.
	for (const auto &c : cases) {
		Ref<SceneState> state;
		state.create_new();
		state->add_name("Root");
		state->add_name("Node");
		state->add_node(-1, -1, 1, 0, -1, -1);
		// Stores the bad fields as they are; the range is checked when the state is instanced, not
		// here.
		state->add_node(c.parent, 0, 1, c.name, -1, -1);
		ReportCapture capture;
		EXPECT_EQ(state->instance(SceneState::GEN_EDIT_STATE_DISABLED), nullptr) << c.what;
		EXPECT_EQ(capture.last().condition, c.condition) << c.what;
		// The path walk stays inside the tables as well.
		(void)state->get_node_path(1);
	}
}

TEST_F(PackedSceneTest, ASceneThatContainsItselfStopsAtTheDepthLimit) {
	Ref<PackedScene> scene;
	scene.create_new();
	const Ref<SceneState> state = scene->get_state();
	state->add_name("Root");
	state->add_name("Node");
	state->add_node(-1, -1, 1, 0, -1, -1);
	// Record 1 instances the very scene it is part of, so every nested call meets the same record
	// again. The depth counter ends this: the innermost call returns null, and the failure passes
	// up through all the outer calls.
	state->add_node(0, 0, SceneState::TYPE_FROM_INSTANCE, 0, state->add_value(scene), -1);
	ReportCapture capture;
	EXPECT_EQ(scene->instance(), nullptr);
	EXPECT_TRUE(capture.has_condition("Condition \"instance_depth >= MAX_INSTANCE_DEPTH\" is true. Returned: nullptr"));
	// The state holds the scene that holds the state: break the loop for the leak check.
	state->clear();
}

TEST_F(PackedSceneTest, LookupsInEarlierStates) {
	Ref<PackedScene> base;
	base.create_new();
	const Ref<SceneState> bs = base->get_state();
	const int tick = bs->add_name("tick");
	bs->add_name("Node");
	for (int i = 0; i < 4; i++) {
		// All four records are named "tick", three of them directly below the root, so they have
		// the same path "./tick". They can be told apart by index alone.
		bs->add_node(i == 0 ? -1 : 0, -1, 1, 0, -1, -1);
	}
	bs->add_node_property(3, tick, bs->add_value(42));
	bs->add_node_group(3, tick);
	// No record is called "Deep", so only this cache entry can lead to record 3.
	bs->set_path_cache_entry(NodePath("Deep"), 3);
	// A connection whose signal and method have one name.
	bs->add_connection(1, 2, tick, tick, Object::CONNECT_PERSIST, Vector<int>());

	Ref<SceneState> state;
	state.create_new();
	state->add_name("Root");
	state->set_base_scene(state->add_value(base));
	state->add_node(-1, -1, SceneState::TYPE_FROM_INSTANCE, 0, -1, -1);
	state->add_node(0, -1, SceneState::TYPE_FROM_INSTANCE, 0, -1, -1);

	// The path is in neither the state nor its base, so the answer is -1 and no id is given out.
	EXPECT_EQ(state->lookup_node_by_path(NodePath("Nowhere")), -1);
	// The node lives in the base scene, so its index 3 there cannot be returned as it is. It gets
	// the first id past this state's own two records, 2, and that id is remembered for it. The
	// repeated lookup must return 2 again and not hand out 3.
	EXPECT_EQ(state->lookup_node_by_path(NodePath("Deep")), 2);
	EXPECT_EQ(state->lookup_node_by_path(NodePath("Deep")), 2);
	bool found = false;
	// Id 2 is not one of this state's records; it is translated back to record 3 of the base,
	// which holds 42.
	EXPECT_EQ(int(state->get_property_value(2, "tick", found)), 42);
	EXPECT_TRUE(found);
	EXPECT_TRUE(state->is_node_in_group(2, "tick"));
	EXPECT_FALSE(state->is_node_in_group(1, "tick"));
	// Found although the signal and the method share their name.
	EXPECT_TRUE(bs->is_connection(1, "tick", 2, "tick"));
	// This state has no connections of its own, so the answer comes from the base. Both ends use
	// "./tick" because records 1 and 2 share that path.
	EXPECT_TRUE(state->has_path_connection(NodePath("./tick"), "tick", NodePath("./tick"), "tick"));

	ReportCapture capture;
	EXPECT_EQ(state->get_property_value(-1, "tick", found).get_type(), Variant::NIL);
	// found was true from the lookup above, so this shows that a failing call resets it and leaves
	// no stale result.
	EXPECT_FALSE(found);
	EXPECT_EQ(capture.last().condition, "Condition \"p_node < 0\" is true. Returned: Variant()");
}

TEST_F(PackedSceneTest, SettingThePathMirrorsItIntoTheStateAndNamesTheRoot) {
	Ref<PackedScene> scene;
	scene.create_new();
	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	ASSERT_EQ(scene->pack(root), OK);

	const struct {
		const char *path;
		const char *filename;
	} cases[] = {
		{ "res://level.tscn", "res://level.tscn" },
		{ "res://pack.tres::3", "" },
		{ "", "" },
	};
	// The state always mirrors the whole path, but the root gets it as file name only when the
	// scene is a file of its own. A path with "::" names a resource inside another file, so the
	// root's file name stays empty.
	for (const auto &c : cases) {
		scene->set_path(c.path);
		EXPECT_EQ(std_text(scene->get_state()->get_path()), c.path);
		TreeHolder tree(scene->instance());
		ASSERT_NE(tree.root, nullptr);
		EXPECT_EQ(std_text(tree.root->get_filename()), c.filename);
	}
}

namespace {

// A class whose registered default differs from what a new object reports, and that also
// stands as an engine singleton whose live state has changed.
class DefaultsProbe : public Object {
	ZARVO_CLASS(DefaultsProbe, Object);

public:
	// Counts every construction, including those of DefaultsSingleton, whose constructor runs this
	// one. Tests reset it just before the calls they want to measure.
	static int constructed;
	int level = 1;
	void set_level(int p_level) { level = p_level; }
	int get_level() const { return level; }
	DefaultsProbe() { constructed++; }

protected:
	static void register_methods() {
		ClassDB::bind_method("set_level", &DefaultsProbe::set_level);
		ClassDB::bind_method("get_level", &DefaultsProbe::get_level);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
	}
};

int DefaultsProbe::constructed = 0;

// The same as an engine singleton whose live state has changed since it was made.
class DefaultsSingleton : public DefaultsProbe {
	ZARVO_CLASS(DefaultsSingleton, DefaultsProbe);

protected:
	// Registers nothing of its own; "level" is inherited from DefaultsProbe.
	static void register_methods() {}
};

} // namespace

TEST_F(PackedSceneTest, ClassDefaultsAreSampledOnceAndNeverFromASingleton) {
	DefaultsProbe::constructed = 0;
	EXPECT_EQ(int(ClassDB::get_property_default_value("DefaultsProbe", "level")), 1);
	EXPECT_EQ(int(ClassDB::get_property_default_value("DefaultsProbe", "level")), 1);
	// Two queries but one construction: the sampled values are kept. The count is 1 only if the
	// defaults of this class have not been sampled before this test.
	EXPECT_EQ(DefaultsProbe::constructed, 1);
	EXPECT_EQ(ClassDB::get_property_default_value("DefaultsProbe", "missing").get_type(), Variant::NIL);

	// Neither the live singleton (level 9) nor a new object is asked: only what the
	// registration sets is a default.
	Engine engine;
	DefaultsSingleton *live = new_object<DefaultsSingleton>();
	live->post_initialize();
	live->level = 9;
	engine.add_singleton(Engine::Singleton("DefaultsSingleton", live));
	// Creating the live object above has already counted one construction, so the counter starts
	// again before the query.
	DefaultsProbe::constructed = 0;
	EXPECT_EQ(ClassDB::get_property_default_value("DefaultsSingleton", "level").get_type(), Variant::NIL);
	EXPECT_EQ(DefaultsProbe::constructed, 0);
	// 4 differs from both the initial 1 and the live 9, so the value returned next can only be the
	// registered one.
	ClassDB::set_property_default_value("DefaultsSingleton", "level", 4);
	EXPECT_EQ(int(ClassDB::get_property_default_value("DefaultsSingleton", "level")), 4);
	free_object(live);
}

void PackedSceneClasses::SetUp() {
	SceneTestClasses::SetUp();
	// The parent class is registered before the class derived from it.
	ClassDB::register_class<DefaultsProbe>();
	ClassDB::register_class<DefaultsSingleton>();
}

TEST_F(PackedSceneTest, ScenesSaveOnTwoThreadsAtOnce) {
	// Both saves sample the class defaults of the same classes for the first time.
	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	add(root, "A", root)->value = 3;
	add(root, "B", root)->ratio = 2.0f;
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);
	for (int round = 0; round < 20; round++) {
		// Drops the sampled defaults, so that both threads start every round without them and
		// compete to fill them. Without this only the first round could exercise that moment; the
		// repeats give different interleavings a chance.
		ClassDB::cleanup_defaults();
		// Each thread writes its own slot, so the results need no lock. They start as FAILED, so a
		// save that never stored a result is noticed.
		Error results[2] = { FAILED, FAILED };
		std::thread first([&]() { results[0] = ResourceSaver::save("res://first.tscn", scene); });
		std::thread second([&]() { results[1] = ResourceSaver::save("res://second.tscn", scene); });
		// Both threads are joined before anything is asserted. The lambdas refer to locals of this
		// round, and leaving early with a running thread would terminate the program.
		first.join();
		second.join();
		ASSERT_EQ(results[0], OK);
		ASSERT_EQ(results[1], OK);
	}
	EXPECT_EQ(dir.read("first.tscn"), dir.read("second.tscn"));
	EXPECT_NE(dir.read("first.tscn").find("value = 3\n"), std::string::npos);
}

TEST_F(PackedSceneTest, PropertiesAddedInOneGoMatchThoseAddedOneByOne) {
	// A run of pairs stored at once gives the list the same pairs one at a time give,
	// after what the node held, with the same reports for the pairs out of range.
	const SceneState::NodeData::Property pairs[] = {
		{ 0, 0 }, { 1, 1 }, { 2, 0 }, { 3, 0 }, { 0, 5 }, { -1, 0 }, { 1, -2 }, { 2, 1 },
	};
	// Names 0 to 2 and values 0 and 1 exist, so pairs 0, 1, 2 and 7 are valid and 3 to 6 are not.
	// The runs cover an empty one, valid pairs only, all eight, invalid pairs only (3+4 and 5+2),
	// and 2+6, where the invalid pairs lie between two valid ones.
	const struct {
		int from;
		int count;
	} runs[] = { { 0, 0 }, { 0, 1 }, { 0, 3 }, { 0, 8 }, { 3, 4 }, { 5, 2 }, { 2, 6 } };
	for (const auto &run : runs) {
		Ref<SceneState> one_by_one;
		Ref<SceneState> at_once;
		one_by_one.create_new();
		at_once.create_new();
		// The list copies references, not states, so both originals are filled with the same
		// starting tables.
		for (const Ref<SceneState> &state : { one_by_one, at_once }) {
			state->add_name("Root");
			state->add_name("Node");
			state->add_name("speed");
			state->add_value(1);
			state->add_value("two");
			state->add_node(-1, -1, 1, 0, -1, -1);
			state->add_node_property(0, 2, 1); // already there before the run
		}
		ReportCapture singles;
		for (int i = run.from; i < run.from + run.count; i++) {
			one_by_one->add_node_property(0, pairs[i].name, pairs[i].value);
		}
		// Read before the second capture opens, so that reports from the batch call cannot be
		// counted among the single ones.
		const size_t single_reports = singles.count();
		ReportCapture batch;
		at_once->add_node_properties(0, pairs + run.from, run.count);
		EXPECT_EQ(batch.count(), single_reports) << run.from << "+" << run.count;
		expect_same_tables(one_by_one, at_once);
	}
	ReportCapture capture;
	Ref<SceneState> state;
	state.create_new();
	state->add_node_properties(0, pairs, 1);
	EXPECT_EQ(capture.count(), 1u); // no such node
}
