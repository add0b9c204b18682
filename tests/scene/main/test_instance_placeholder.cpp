/*
 * Checks how an InstancePlaceholder keeps property values for a scene not yet built, and how it
 * later builds that scene and puts it among its parent's children. The value and class tests work
 * on a loose placeholder that they free themselves, while the instancing tests share a fixture
 * that puts one in a running tree. TestScene stands in for a loaded scene and builds its root in
 * code, so a test can read the stored values back from the instance. A global environment
 * registers the classes before the first test runs, and the property lookups and calls by name
 * depend on that.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/test_utils.h"

namespace {

// The root of the scenes TestScene instances: one stored property, "speed".
class TestSceneRoot : public Node {
	ZARVO_CLASS(TestSceneRoot, Node);

	int speed = 0;

protected:
	static void register_methods() {
		ClassDB::bind_method("set_speed", &TestSceneRoot::set_speed);
		ClassDB::bind_method("get_speed", &TestSceneRoot::get_speed);
		// Ties the name "speed" to the two methods bound above, so a stored value handed to the
		// instance by name ends up in the field that get("speed") reads back.
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "speed"), "set_speed", "get_speed");
	}

public:
	void set_speed(int p_speed) { speed = p_speed; }
	int get_speed() const { return speed; }
};

// A scene built by code: each instance is a new TestSceneRoot named "SceneRoot".
class TestScene : public PackedScene {
	ZARVO_CLASS(TestScene, PackedScene);

public:
	// Counts every root built, including those a parent then refuses. It is mutable because
	// instance() is const.
	mutable int instanced = 0;

	// The new root has no parent yet, so whoever calls this must place it or free it.
	Node *instance(GenEditState p_edit_state) const override {
		EXPECT_EQ(p_edit_state, GEN_EDIT_STATE_DISABLED);
		instanced++;
		Node *root = new_object<TestSceneRoot>();
		root->post_initialize();
		// A name no placeholder here uses, so a test can tell whether the instance kept its
		// scene's own name.
		root->set_name("SceneRoot");
		return root;
	}
};

// Instances a placeholder from inside a walk of its parent's children.
class TestSpawner : public Node {
	ZARVO_CLASS(TestSpawner, Node);

protected:
	static void register_methods() { ClassDB::bind_method("spawn", &TestSpawner::spawn); }

public:
	InstancePlaceholder *target = nullptr;
	Ref<PackedScene> scene;
	bool replace = false;
	// Starts as a non-null marker that is compared but never dereferenced: the first null a test
	// reads here proves that spawn() ran and create_instance gave nothing.
	Node *result = reinterpret_cast<Node *>(1);

	// Bound as a method because propagate_call reaches it by name, in the middle of the parent's
	// walk.
	void spawn() { result = target->create_instance(replace, scene); }
};

class InstancePlaceholderEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Node>();
		// Registered as virtual, without a creator: ClassDB knows its methods and its parent but
		// cannot make one by name.
		ClassDB::register_virtual_class<InstancePlaceholder>();
		ClassDB::register_class<PackedScene>();
		ClassDB::register_class<TestSceneRoot>();
		ClassDB::register_class<TestScene>();
		ClassDB::register_class<TestSpawner>();
		// Unnamed and clashing children get numbered names, as after the scene registration.
		Node::init_node_hrcr();
		// A first tree registers its own classes and interns its names: done here, so that no
		// test is charged with what stays for the whole run.
		SceneTree *warm_up = new_object<SceneTree>();
		warm_up->post_initialize();
		warm_up->init();
		// One physics step and one idle frame of no length, so that what a first frame sets up is
		// also done before the tests.
		warm_up->iteration(0.0f);
		warm_up->idle(0.0f);
		warm_up->finish();
		free_object(warm_up);
	}
	// Clearing the registry twice is harmless, so every scene test file may do it.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// The variable is there for its initializer, which registers the environment before main runs.
// GoogleTest owns the object and deletes it.
const ::testing::Environment *const instance_placeholder_environment =
		::testing::AddGlobalTestEnvironment(new InstancePlaceholderEnvironment);

// Copies the characters into a std::string, which GoogleTest can compare and print. The copy is
// made before the temporary from utf8() goes away at the end of the statement.
std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// The caller owns the result until it is added to a parent; a test that keeps it loose has to free
// it.
InstancePlaceholder *make_placeholder() {
	InstancePlaceholder *placeholder = new_object<InstancePlaceholder>();
	placeholder->post_initialize();
	return placeholder;
}

// The entries the placeholder adds to its property list, after its category.
std::vector<std::string> stored_entries(const InstancePlaceholder *p_placeholder) {
	List<PropertyInfo> properties;
	p_placeholder->get_property_list(&properties);
	std::vector<std::string> entries;
	bool in_category = false;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		const PropertyInfo &info = e->get();
		// A category row opens the section of one class, so the flag holds until the next such
		// row. This leaves out the properties that come from Node.
		if (info.usage == PROPERTY_USAGE_CATEGORY) {
			in_category = info.name == "InstancePlaceholder";
			continue;
		}
		// The object model's own "script" entry follows the class levels.
		if (in_category && info.name != "script") {
			// Compares the whole usage value, so an entry with any flag besides storage fails too.
			EXPECT_EQ(info.usage, uint32_t(PROPERTY_USAGE_STORAGE)) << text(info.name);
			EXPECT_EQ(info.hint, PROPERTY_HINT_NONE) << text(info.name);
			// A stored "visible" holding false becomes "visible:bool": the type is that of the
			// value, as no class declares the property here.
			entries.push_back(text(info.name) + ":" + text(Variant::get_type_name(info.type)));
		}
	}
	return entries;
}

TEST(InstancePlaceholderValues, ALaterWriteReplacesTheStoredValue) {
	InstancePlaceholder *placeholder = make_placeholder();
	placeholder->set("visible", false);
	placeholder->set("position", 3);
	// The name is already held, so this changes its value but not its place: two entries remain
	// and "visible" stays ahead of "position".
	placeholder->set("visible", true);

	bool valid = false;
	EXPECT_EQ(placeholder->get("visible", &valid), Variant(true)) << "reads see the value set last";
	EXPECT_TRUE(valid);
	EXPECT_EQ(placeholder->get("position"), Variant(3));

	Dictionary values = placeholder->get_stored_values();
	// Without the argument there is no ".order" key, so the size is the number of stored names.
	EXPECT_EQ(values.size(), 2);
	EXPECT_EQ(values["visible"], Variant(true));
	EXPECT_EQ(values["position"], Variant(3));

	// One entry per name, in the order names were first set.
	Dictionary ordered = placeholder->get_stored_values(true);
	ASSERT_TRUE(ordered.has(".order"));
	const PoolStringArray order = ordered[".order"];
	// Stops the test here if the size is wrong, before the two reads below could go past the end.
	ASSERT_EQ(order.size(), 2);
	EXPECT_EQ(text(order[0]), "visible");
	EXPECT_EQ(text(order[1]), "position");
	EXPECT_EQ(stored_entries(placeholder), (std::vector<std::string>{ "visible:bool", "position:int" }));

	// The saved list carries the type of the value now held.
	placeholder->set("position", "far");
	EXPECT_EQ(stored_entries(placeholder), (std::vector<std::string>{ "visible:bool", "position:String" }));
	free_object(placeholder);
}

TEST(InstancePlaceholderValues, NamesTheNodeKnowsAreNotStored) {
	InstancePlaceholder *placeholder = make_placeholder();
	// A plain Node has both of these properties, so each write goes to the node itself and leaves
	// nothing to store.
	placeholder->set("pause_mode", Node::PAUSE_MODE_PROCESS);
	placeholder->set("name", "Spawn");
	EXPECT_EQ(placeholder->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	EXPECT_EQ(text(String(placeholder->get_name())), "Spawn");
	EXPECT_TRUE(placeholder->get_stored_values().empty());
	EXPECT_TRUE(stored_entries(placeholder).empty());
	free_object(placeholder);
}

TEST(InstancePlaceholderValues, UnknownNamesReadAsAbsentWithoutAReport) {
	InstancePlaceholder *placeholder = make_placeholder();
	ReportCapture capture;
	// Starts as true, so the false expected below has to come from get().
	bool valid = true;
	EXPECT_EQ(placeholder->get("missing", &valid), Variant());
	EXPECT_FALSE(valid);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(placeholder->get_stored_values().empty());
	Dictionary ordered = placeholder->get_stored_values(true);
	// The one entry is ".order" itself, present with an empty array even when nothing is stored.
	EXPECT_EQ(ordered.size(), 1);
	EXPECT_EQ(PoolStringArray(ordered[".order"]).size(), 0);
	EXPECT_TRUE(stored_entries(placeholder).empty());
	free_object(placeholder);
}

TEST(InstancePlaceholderInstancing, OutsideATreeReportsAndGivesNull) {
	InstancePlaceholder *placeholder = make_placeholder();
	placeholder->set_instance_path("res://enemy.tscn");
	Ref<PackedScene> scene;
	scene.create_new();
	ReportCapture capture;
	EXPECT_EQ(placeholder->create_instance(false, scene), nullptr);
	// An empty packed scene makes its own report when instanced, so a single report from
	// create_instance shows that the tree is checked before the scene is used.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "create_instance");
	EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: nullptr");
	placeholder->replace_by_instance();
	// The capture still holds the first report, so this call added one. It returns nothing, which
	// leaves the report as the sign of its refusal.
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(text(placeholder->get_instance_path()), "res://enemy.tscn");
	free_object(placeholder);
}

TEST(InstancePlaceholderClass, RegistersItsScriptInterfaceWithoutACreator) {
	EXPECT_TRUE(ClassDB::class_exists("InstancePlaceholder"));
	EXPECT_EQ(String(ClassDB::get_parent_class("InstancePlaceholder")), String("Node"));
	EXPECT_FALSE(ClassDB::can_instance("InstancePlaceholder")) << "only the instancer and duplication create it";
	struct Expected {
		const char *name;
		// How many arguments a script may leave out: with 2, create_instance can be called with
		// none.
		int defaults;
	};
	for (const Expected &x : { Expected{ "get_stored_values", 1 }, Expected{ "create_instance", 2 },
				 Expected{ "replace_by_instance", 1 }, Expected{ "get_instance_path", 0 } }) {
		MethodBind *bind = ClassDB::get_method("InstancePlaceholder", x.name);
		ASSERT_NE(bind, nullptr) << x.name;
		EXPECT_EQ(bind->get_default_argument_count(), x.defaults) << x.name;
	}
	MethodBind *create = ClassDB::get_method("InstancePlaceholder", "create_instance");
	// Left out, the arguments mean that the placeholder stays and that no scene is given, in which
	// case the instance path is loaded.
	EXPECT_EQ(create->get_default_argument(0), Variant(false));
	EXPECT_EQ(create->get_default_argument(1).get_type(), Variant::NIL);

	InstancePlaceholder *placeholder = make_placeholder();
	placeholder->set_instance_path("res://a.tscn");
	EXPECT_EQ(text(String(placeholder->call("get_instance_path"))), "res://a.tscn");
	placeholder->set("speed", 4);
	Dictionary values = placeholder->call("get_stored_values", true);
	EXPECT_EQ(values["speed"], Variant(4));
	EXPECT_TRUE(values.has(".order"));
	free_object(placeholder);
}

// A parent inside a running tree with the children [A, P, B], P being the placeholder.
class InstancePlaceholderInTree : public ::testing::Test {
protected:
	SceneTree *tree = nullptr;
	Node *parent = nullptr;
	InstancePlaceholder *placeholder = nullptr;

	static Node *make_node(const char *p_name) {
		Node *node = new_object<Node>();
		node->post_initialize();
		node->set_name(p_name);
		return node;
	}

	void SetUp() override {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		parent = make_node("Parent");
		tree->get_root()->add_child(parent);
		placeholder = make_placeholder();
		placeholder->set_name("P");
		// Names no loadable scene, so a call without a scene argument fails while loading.
		placeholder->set_instance_path("res://missing/enemy.tscn");
		parent->add_child(make_node("A"));
		parent->add_child(placeholder);
		parent->add_child(make_node("B"));
		// Set once the parent is an ancestor. The tests use it to see that an instance gets no
		// owner and that a failed call leaves this one alone.
		placeholder->set_owner(parent);
	}

	void TearDown() override {
		// Nodes still in the tree are left to it, so the tests of this fixture free none
		// themselves.
		tree->finish();
		free_object(tree);
	}

	// Names in child order, so one comparison checks which children there are, their places and
	// their names.
	std::vector<std::string> children() const {
		std::vector<std::string> names;
		for (int i = 0; i < parent->get_child_count(); i++) {
			names.push_back(text(String(parent->get_child(i)->get_name())));
		}
		return names;
	}
};

TEST_F(InstancePlaceholderInTree, WithoutReplaceTheInstanceGoesBeforeThePlaceholder) {
	placeholder->set("speed", 1);
	placeholder->set("unknown_to_the_scene", 5);
	placeholder->set("speed", 7);
	Ref<TestScene> scene;
	scene.create_new();

	ReportCapture capture;
	Node *instance = placeholder->create_instance(false, scene);
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(capture.count(), 0u) << "a property the instance lacks is dropped silently";
	EXPECT_EQ(scene->instanced, 1);
	EXPECT_EQ(instance->get_parent(), parent);
	// The instance takes the placeholder's index and pushes it along: [A, P, B] becomes [A,
	// instance, P, B], with P going from 1 to 2.
	EXPECT_EQ(instance->get_index(), 1);
	EXPECT_EQ(placeholder->get_index(), 2);
	// The placeholder still holds the name when the instance arrives, so it gets another.
	EXPECT_NE(String(instance->get_name()), String("P"));
	EXPECT_NE(String(instance->get_name()), String("SceneRoot"));
	EXPECT_EQ(children().size(), 4u);
	// Index 1 is passed over because the generated name of the instance is not fixed here.
	EXPECT_EQ(children()[0], "A");
	EXPECT_EQ(children()[2], "P");
	EXPECT_EQ(children()[3], "B");
	EXPECT_EQ(int(instance->get("speed")), 7) << "the instance receives the value set last";
	EXPECT_EQ(instance->get_owner(), nullptr) << "the placeholder's owner is not carried over";
	EXPECT_TRUE(instance->is_inside_tree());

	// The placeholder stays and can instance again.
	EXPECT_NE(placeholder->create_instance(false, scene), nullptr);
	EXPECT_EQ(parent->get_child_count(), 5);
	// The second instance goes in at index 2, where P now stood, giving [A, first, second, P, B].
	EXPECT_EQ(placeholder->get_index(), 3);
}

TEST_F(InstancePlaceholderInTree, WithReplaceTheInstanceTakesThePlaceAndTheName) {
	placeholder->set("speed", 3);
	// Taken while the placeholder is alive: after the idle frame the pointer may no longer be
	// used, but the id can still be looked up.
	const ObjectID placeholder_id = placeholder->get_instance_id();
	Ref<TestScene> scene;
	scene.create_new();

	placeholder->replace_by_instance(scene);
	EXPECT_EQ(children(), (std::vector<std::string>{ "A", "P", "B" }));
	Node *instance = parent->get_child(1);
	EXPECT_TRUE(instance->is_class("TestSceneRoot"));
	EXPECT_EQ(int(instance->get("speed")), 3);

	// Out of the tree at once, freed at the end of the frame.
	ASSERT_EQ(ObjectDB::get_instance(placeholder_id), placeholder);
	EXPECT_FALSE(placeholder->is_inside_tree());
	EXPECT_EQ(placeholder->get_parent(), nullptr);
	EXPECT_TRUE(placeholder->is_queued_for_deletion());
	// The idle frame carries out the queued deletion, so the checks that read the placeholder have
	// to come before it.
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(placeholder_id), nullptr);
}

TEST_F(InstancePlaceholderInTree, WithoutAScenePlaceholderAndTreeStayAsTheyWere) {
	// No loader can read the instance path: the loader reports for itself.
	{
		ReportCapture capture;
		// The reports are captured but not counted, since their number is up to the loader.
		EXPECT_EQ(placeholder->create_instance(true), nullptr);
	}
	// A packed scene that cannot be instanced reports, and nothing moves.
	Ref<PackedScene> unusable;
	// A valid reference to a scene with no nodes: it is used in place of the path, and the failure
	// comes from instance() itself.
	unusable.create_new();
	{
		ReportCapture capture;
		EXPECT_EQ(placeholder->create_instance(true, unusable), nullptr);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "instance");
	}
	// Both calls asked for a replacement, so the unchanged list shows that the placeholder is not
	// taken out when there is no instance to put in.
	EXPECT_EQ(children(), (std::vector<std::string>{ "A", "P", "B" }));
	EXPECT_TRUE(placeholder->is_inside_tree());
	EXPECT_FALSE(placeholder->is_queued_for_deletion());
	EXPECT_EQ(placeholder->get_owner(), parent);
}

TEST_F(InstancePlaceholderInTree, AParentThatRefusesTheChangeKeepsThePlaceholderAndLeaksNoInstance) {
	TestSpawner *spawner = new_object<TestSpawner>();
	spawner->post_initialize();
	spawner->target = placeholder;
	Ref<TestScene> scene;
	scene.create_new();
	spawner->scene = scene;
	// Placed under A rather than under the parent, so the walk reaches it while the parent's own
	// list stays [A, P, B].
	parent->get_child(0)->add_child(spawner);

	for (bool replace : { false, true }) {
		spawner->replace = replace;
		ReportCapture capture;
		// The parent's children are walked while "spawn" runs, so the parent refuses them.
		parent->propagate_call("spawn");
		EXPECT_EQ(spawner->result, nullptr) << replace;
		EXPECT_TRUE(capture.has_condition("Condition \"data.blocked > 0\" is true.")) << replace;
		EXPECT_EQ(children(), (std::vector<std::string>{ "A", "P", "B" })) << replace;
		EXPECT_FALSE(placeholder->is_queued_for_deletion()) << replace;
	}
	// One root per round: each was built before the parent refused it, and the null result leaves
	// the test no pointer to free it by.
	EXPECT_EQ(scene->instanced, 2);
	// Runs the frame end at which a queued node would be freed, so the next line also covers a
	// deletion asked for by either round.
	tree->idle(0.1f);
	EXPECT_TRUE(placeholder->is_inside_tree()) << "the placeholder was never queued";
}

} // namespace
