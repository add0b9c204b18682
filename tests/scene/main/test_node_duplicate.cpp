// Copying subtrees with duplicate, and putting one node in another's place with replace_by.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/script_language.h"
#include "scene/main/instance_placeholder.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

// The tests build small trees of recorder nodes, copy or replace a part of them, and compare the
// outcome by child names, owners, groups, properties and connections. A copy comes back without a
// parent, so each test frees it apart from its source; a source hung under a root goes with that
// root. The refusals are checked through ReportCapture, which holds the text of the last reported
// condition. The instanced-scene test also needs its scene classes registered, which a global
// environment does before the tests run, and a loader that the test itself adds and removes.
typedef std::vector<std::string> Lines;

// Returns a std::string of its own, so the result outlives the temporary buffer that utf8() hands
// out.
std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// Lists direct children in index order and does not descend, so a deeper level is checked by
// calling it again on a child. A childless node gives an empty list.
Lines child_names(const Node *p_node) {
	Lines names;
	for (int i = 0; i < p_node->get_child_count(); i++) {
		names.push_back(text(p_node->get_child(i)->get_name()));
	}
	return names;
}

Ref<Script> new_script() {
	Ref<Script> script;
	script.create_new();
	return script;
}

// S(C1, C2(C21)) with a script, a persistent group and stored properties set.
NodeRecorder *make_source(const Ref<Script> &p_script) {
	NodeRecorder *s = new_recorder("S");
	s->set_script(RefPtr::share(p_script.ptr()));
	// The second argument makes the group persistent; the copy is checked for that flag as well as
	// for the name.
	s->add_to_group("enemies", true);
	// A new node has priority 0, so finding 4 on a copy shows that the value was carried over.
	s->set_process_priority(4);
	s->set_pause_mode(Node::PAUSE_MODE_STOP);
	NodeRecorder *c2 = new_recorder("C2");
	s->add_child(new_recorder("C1"));
	s->add_child(c2);
	c2->add_child(new_recorder("C21"));
	return s;
}

} // namespace

// Compares a copy made with the default flags with one made with flags 0, to show which parts
// depend on the flags and which are copied in both cases.
TEST(NodeDuplicateTest, DefaultFlagsCopyScriptGroupsPropertiesAndChildren) {
	Ref<Script> script = new_script();
	NodeRecorder *s = make_source(script);
	Node *root = new_recorder("Root");
	root->add_child(s);
	// The owner must be an ancestor, so this follows add_child. With an owner and a parent on the
	// source, the null checks on the copy show that neither is inherited.
	s->set_owner(root);

	// Goes through call with no arguments, which also covers the registered method and its default
	// flags. The result arrives as a Variant and is converted to Object before the cast to Node.
	Node *copy = Object::cast_to<Node>(static_cast<Object *>(s->call("duplicate")));
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, s);
	EXPECT_TRUE(copy->is_class("NodeRecorder"));
	EXPECT_EQ(text(copy->get_name()), "S");
	EXPECT_EQ(copy->get_parent(), nullptr);
	EXPECT_EQ(copy->get_owner(), nullptr);
	EXPECT_EQ(copy->get_script(), s->get_script());
	List<Node::GroupInfo> groups;
	copy->list_groups(&groups);
	ASSERT_EQ(groups.size(), 1);
	EXPECT_EQ(text(groups.front()->get().name), "enemies");
	EXPECT_TRUE(groups.front()->get().persistent);
	EXPECT_EQ(copy->get_process_priority(), 4);
	EXPECT_EQ(copy->get_pause_mode(), Node::PAUSE_MODE_STOP);
	EXPECT_EQ(child_names(copy), (Lines{ "C1", "C2" }));
	EXPECT_EQ(child_names(copy->get_child(1)), (Lines{ "C21" }));

	// Flags 0 leave out the script and the groups. Stored properties and children are still
	// copied: priority 4 and C1, C2 appear here too.
	Node *bare = s->duplicate(0);
	ASSERT_NE(bare, nullptr);
	EXPECT_TRUE(bare->get_script().is_null());
	EXPECT_TRUE(bare->get_groups().empty());
	EXPECT_EQ(bare->get_process_priority(), 4);
	EXPECT_EQ(child_names(bare), (Lines{ "C1", "C2" }));

	// Both copies are parentless and have to be freed one by one; root takes s and its subtree
	// along.
	free_object(copy);
	free_object(bare);
	free_object(root);
}

// Two resource properties on one node show both treatments: material ends up as the same object in
// source and copy, own_material as a different object of the same class.
TEST(NodeDuplicateTest, ResourcesAreSharedUnlessMarkedForTheirOwnCopy) {
	NodeRecorder *s = new_recorder("S");
	Ref<Resource> shared;
	shared.create_new();
	Ref<Resource> own;
	own.create_new();
	s->set_material(shared);
	s->set_own_material(own);

	NodeRecorder *copy = Object::cast_to<NodeRecorder>(s->duplicate());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->get_material(), shared);
	ASSERT_TRUE(copy->get_own_material().is_valid());
	EXPECT_NE(copy->get_own_material(), own);
	EXPECT_TRUE(copy->get_own_material()->is_class("Resource"));

	copy->set_material(Ref<Resource>());
	copy->set_own_material(Ref<Resource>());
	s->set_material(Ref<Resource>());
	s->set_own_material(Ref<Resource>());
	free_object(copy);
	free_object(s);
}

TEST(NodeDuplicateTest, ChildrenMadeByTheConstructorAreNotCopiedAgain) {
	Node *composite = new_object<NodeComposite>();
	composite->post_initialize();
	composite->set_name("Composite");
	composite->add_child(new_recorder("Added"));
	// Inner stands at index 0 because the composite makes it itself, before the test adds
	// anything.
	ASSERT_EQ(child_names(composite), (Lines{ "Inner", "Added" }));
	EXPECT_TRUE(composite->get_child(0)->is_created_by_parent());
	EXPECT_FALSE(composite->get_child(1)->is_created_by_parent());

	Node *copy = composite->duplicate();
	ASSERT_NE(copy, nullptr);
	// Constructing the copy already gives it an Inner. Duplicating the source's Inner as well
	// would leave three children instead of two.
	EXPECT_EQ(child_names(copy), (Lines{ "Inner", "Added" }));
	free_object(copy);
	free_object(composite);
}

// Three connections start at A: a persistent one to B inside the subtree, a persistent one to O
// outside it, and a plain one to B. Each has a different outcome in the copy.
TEST(NodeDuplicateTest, PersistentConnectionsAreRetargetedInsideTheCopy) {
	NodeRecorder *s = new_recorder("S");
	NodeRecorder *a = new_recorder("A");
	NodeRecorder *b = new_recorder("B");
	NodeRecorder *outside = new_recorder("O");
	NodeRecorder *root = new_recorder("Root");
	root->add_child(s);
	root->add_child(outside);
	s->add_child(a);
	s->add_child(b);
	a->connect("renamed", b, "foo", Vector<Variant>(), Object::CONNECT_PERSIST);
	// O is not part of what is duplicated, so there is no counterpart to point at and the copied
	// connection keeps O itself as its target.
	a->connect("renamed", outside, "foo", Vector<Variant>(), Object::CONNECT_PERSIST);
	// Made without CONNECT_PERSIST, so it is expected to be absent from the copy.
	a->connect("tree_entered", b, "foo");

	ReportCapture capture;
	Node *copy = s->duplicate();
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(capture.count(), 0u);
	Node *copy_a = copy->get_child(0);
	Node *copy_b = copy->get_child(1);
	EXPECT_TRUE(copy_a->is_connected("renamed", copy_b, "foo"));
	// Checked apart from the line before: a copy connected to both the new B and the old one would
	// pass that check alone.
	EXPECT_FALSE(copy_a->is_connected("renamed", b, "foo"));
	EXPECT_TRUE(copy_a->is_connected("renamed", outside, "foo"));
	EXPECT_FALSE(copy_a->is_connected("tree_entered", copy_b, "foo"));

	// Without the flag no connection is copied.
	Node *quiet = s->duplicate(Node::DUPLICATE_GROUPS);
	EXPECT_FALSE(quiet->get_child(0)->is_connected("renamed", quiet->get_child(1), "foo"));

	free_object(quiet);
	free_object(copy);
	free_object(root);
}

TEST(NodeDuplicateTest, FailuresReturnNullAndLeaveNothingBehind) {
	NodeRecorder *s = new_recorder("S");
	// A file name marks the node as the root of an instanced scene, so the default duplicate goes
	// to the loader rather than creating the node by class.
	s->set_filename("res://scene.tscn");
	{
		// The scene file cannot be loaded here: instancing it again fails.
		ReportCapture capture;
		EXPECT_EQ(s->duplicate(), nullptr);
		EXPECT_EQ(capture.last().condition, "Condition \"res.is_null()\" is true. Returned: nullptr");
	}
	// Without instancing, the copy keeps the file name.
	Node *copy = s->duplicate(Node::DUPLICATE_GROUPS);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->get_filename(), "res://scene.tscn");
	free_object(copy);

	// A class that cannot be created by its name. It sits below s, so the copy fails at a
	// descendant after the top node could already be made.
	Node *odd = new_object<NodeUnregistered>();
	odd->set_name("Odd");
	s->add_child(odd);
	{
		ReportCapture capture;
		// Flags 0 keep the scene file out of it, so the failure comes from creating Odd. One node
		// that cannot be made turns the whole result into null, not into a partial copy.
		EXPECT_EQ(s->duplicate(0), nullptr);
		EXPECT_EQ(capture.last().condition, "Condition \"!obj\" is true. Returned: nullptr");
	}
	// Odd is a child of s and is freed with it.
	free_object(s);
}

TEST(NodeDuplicateTest, APlaceholderIsCopiedAsAPlaceholderOfTheSameScene) {
	// InstancePlaceholder cannot be created by its class name, so a subtree holding one
	// must still be copyable.
	NodeRecorder *s = new_recorder("S");
	InstancePlaceholder *placeholder = new_object<InstancePlaceholder>();
	placeholder->post_initialize();
	placeholder->set_name("Later");
	placeholder->set_instance_path("res://later.tscn");
	placeholder->set("speed", 4);
	s->add_child(placeholder);

	ReportCapture capture;
	Node *copy = s->duplicate();
	ASSERT_NE(copy, nullptr);
	// Checks that the placeholder was copied without a failed attempt being reported on the way.
	EXPECT_EQ(capture.count(), 0u);
	ASSERT_EQ(child_names(copy), (Lines{ "Later" }));
	// The cast tells a real placeholder from a plain node that merely has the right name.
	InstancePlaceholder *copied = Object::cast_to<InstancePlaceholder>(copy->get_child(0));
	ASSERT_NE(copied, nullptr);
	EXPECT_NE(copied, placeholder);
	EXPECT_EQ(copied->get_instance_path(), "res://later.tscn");
	// Its kept values are stored properties, copied like any other.
	EXPECT_EQ(copied->get("speed"), Variant(4));
	free_object(copy);
	free_object(s);
}

// A scene file S(I1(I11)), every node owned by the root; an "empty" scene refuses.
class NodeDuplicateScene : public PackedScene {
	ZARVO_CLASS(NodeDuplicateScene, PackedScene);

public:
	// Set by the loader from the path; when true, instance returns null although the scene itself
	// loaded.
	bool empty = false;

	// Builds a fresh tree on each call and hands it to the caller. The nodes are linked before the
	// owners are set, because an owner has to be an ancestor.
	Node *instance(GenEditState) const override {
		if (empty) {
			return nullptr;
		}
		Node *root = new_recorder("S");
		Node *i1 = new_recorder("I1");
		Node *i11 = new_recorder("I11");
		root->add_child(i1);
		i1->add_child(i11);
		i1->set_owner(root);
		i11->set_owner(root);
		return root;
	}

	NodeDuplicateScene() = default;
};

namespace {

class NodeDuplicateSceneLoader : public ResourceFormatLoader {
public:
	// Counts load calls, so a test can tell that one duplicate reads its scene once.
	int loads = 0;

	Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_original_path;
		loads++;
		if (r_error) {
			*r_error = OK;
		}
		Ref<NodeDuplicateScene> scene;
		scene.create_new();
		scene->empty = p_path.find("empty") != -1;
		return scene;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("dupscn"); }
};

class NodeDuplicateEnvironment : public ::testing::Environment {
public:
	// PackedScene is registered before the class derived from it.
	void SetUp() override {
		ClassDB::register_class<PackedScene>();
		ClassDB::register_class<NodeDuplicateScene>();
		ResourceFormatLoader::register_class_entry();
	}
};

// The constant exists for its initializer, which hands the environment to GoogleTest before main
// runs. GoogleTest then owns the object and deletes it.
const ::testing::Environment *const node_duplicate_environment =
		::testing::AddGlobalTestEnvironment(new NodeDuplicateEnvironment);

} // namespace

TEST(NodeDuplicateTest, AnInstancedSceneIsInstancedAgainWithWhatWasAddedToIt) {
	Ref<NodeDuplicateSceneLoader> loader;
	loader.create_new();
	ResourceLoader::add_resource_format_loader(loader);

	// The source as the scene makes it, plus a node added under its root and one added
	// deeper inside it.
	Ref<NodeDuplicateScene> scene;
	scene.create_new();
	Node *s = scene->instance(PackedScene::GEN_EDIT_STATE_DISABLED);
	// instance does not set a file name, so the test gives the root one; its extension is the one
	// the loader recognizes.
	s->set_filename("res://a.dupscn");
	Node *i1 = s->get_child(0);
	NodeRecorder *added = new_recorder("Added");
	s->add_child(added);
	NodeRecorder *deep = new_recorder("Deep");
	i1->add_child(deep);
	// Deep moves in front of I11, so the copy has to restore its position too: merely appending it
	// would give I11, Deep.
	i1->move_child(deep, 0);
	added->set_process_priority(6);

	ReportCapture capture;
	Node *copy = s->duplicate();
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(loader->loads, 1);
	EXPECT_EQ(copy->get_filename(), "res://a.dupscn");
	// The instanced children come from the new instance, once; the added ones are copied.
	EXPECT_EQ(child_names(copy), (Lines{ "I1", "Added" }));
	EXPECT_EQ(child_names(copy->get_child(0)), (Lines{ "Deep", "I11" }));
	// This owner was set by instance in the new tree, whose root is the copy itself.
	EXPECT_EQ(copy->get_child(0)->get_owner(), copy);
	EXPECT_EQ(copy->get_child(1)->get_process_priority(), 6);
	free_object(copy);

	// A scene that loads but does not instance.
	s->set_filename("res://empty.dupscn");
	// The load succeeds and instance returns null, so the reported condition differs from that of
	// a file that cannot be loaded.
	EXPECT_EQ(s->duplicate(), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!node\" is true. Returned: nullptr");

	free_object(s);
	// Loaders are registered globally; without this line later tests would still find this one.
	ResourceLoader::remove_resource_format_loader(loader);
}

// Runs two replacements at the same place, R by N without keep_data and then N by M with it, and
// ends with the two refused calls.
TEST(NodeReplaceTest, TheNewNodeTakesThePlaceChildrenOwnersAndConnections) {
	Ref<Script> script = new_script();
	NodeRecorder *p = new_recorder("P");
	NodeRecorder *a = new_recorder("A");
	NodeRecorder *r = new_recorder("R");
	NodeRecorder *x = new_recorder("X");
	NodeRecorder *y = new_recorder("Y");
	p->add_child(a);
	p->add_child(r);
	p->add_child(new_recorder("B"));
	r->add_child(x);
	r->add_child(y);
	r->set_owner(p);
	x->set_owner(p);
	// X is owned by P and Y by the node about to be replaced. Afterwards X must keep P, while Y
	// must change to the new node.
	y->set_owner(r);
	r->set_filename("res://r.tscn");
	r->add_to_group("g", true);
	r->set_process_priority(7);
	a->connect("renamed", r, "foo", Vector<Variant>(), Object::CONNECT_PERSIST);
	// Not persistent, so it stays with R when the persistent one moves to N.
	a->connect("tree_entered", r, "foo");

	NodeRecorder *n = new_recorder("N");
	r->replace_by(n);
	EXPECT_EQ(child_names(p), (Lines{ "A", "N", "B" }));
	EXPECT_EQ(n->get_index(), 1);
	EXPECT_EQ(child_names(n), (Lines{ "X", "Y" }));
	EXPECT_EQ(n->get_owner(), p);
	EXPECT_EQ(x->get_owner(), p);
	EXPECT_EQ(y->get_owner(), n);
	EXPECT_EQ(n->get_filename(), "res://r.tscn");
	// R ends up detached and empty but alive; the caller still has to free it.
	EXPECT_EQ(r->get_parent(), nullptr);
	EXPECT_EQ(r->get_child_count(), 0);
	EXPECT_TRUE(a->is_connected("renamed", n, "foo"));
	EXPECT_FALSE(a->is_connected("renamed", r, "foo"));
	EXPECT_TRUE(a->is_connected("tree_entered", r, "foo"));
	// Without keep_data neither groups nor stored values move.
	EXPECT_FALSE(n->is_in_group("g"));
	EXPECT_EQ(n->get_process_priority(), 0);

	// With keep_data they do; a connection the new node cannot take is dropped.
	Node *m = new_object<Node>();
	m->set_name("M");
	m->set_script(RefPtr::share(script.ptr()));
	{
		ReportCapture capture;
		n->add_to_group("h", true);
		n->set_process_priority(9);
		n->replace_by(m, true);
		EXPECT_EQ(capture.last().condition, "Condition \"!valid\" is true. Continuing.");
	}
	EXPECT_EQ(child_names(p), (Lines{ "A", "M", "B" }));
	EXPECT_TRUE(m->is_in_group("h"));
	EXPECT_EQ(m->get_process_priority(), 9);
	// The dropped connection is gone from both ends: M did not get it and N no longer has it.
	EXPECT_FALSE(a->is_connected("renamed", m, "foo"));
	EXPECT_FALSE(a->is_connected("renamed", n, "foo"));

	{
		ReportCapture capture;
		// A still sits under P, and a node that has a parent is refused as a replacement.
		r->replace_by(a);
		EXPECT_EQ(capture.last().condition, "Condition \"p_node->data.parent\" is true.");
		r->replace_by(nullptr);
		EXPECT_EQ(capture.last().condition, "Parameter \"p_node\" is null.");
	}
	// R and N were both taken out of the tree and need their own calls. P frees A, M and B, and
	// with M the nodes X and Y that moved along.
	free_object(r);
	free_object(n);
	free_object(p);
}

TEST(NodeReplaceTest, ChildrenMadeByTheConstructorStayWithTheReplacedNode) {
	// They are not moved (the new node's class makes its own), and they must not be lost
	// either: freeing the replaced node frees them.
	Node *p = new_recorder("P");
	Node *r = new_object<NodeComposite>();
	r->post_initialize();
	r->set_name("R");
	p->add_child(r);
	r->add_child(new_recorder("Added"));
	// Kept by pointer, since both composites have a child called Inner and the names alone could
	// not tell them apart.
	Node *inner = r->get_child(0);
	ASSERT_TRUE(inner->is_created_by_parent());

	Node *n = new_object<NodeComposite>();
	n->post_initialize();
	n->set_name("N");
	r->replace_by(n);
	EXPECT_EQ(child_names(p), (Lines{ "N" }));
	// N brings its own Inner and receives Added from R. Had R's Inner moved too, N would have
	// three children.
	EXPECT_EQ(child_names(n), (Lines{ "Inner", "Added" }));
	EXPECT_NE(n->get_child(0), inner);
	EXPECT_EQ(r->get_parent(), nullptr);
	EXPECT_EQ(inner->get_parent(), r);
	EXPECT_EQ(child_names(r), (Lines{ "Inner" }));

	// Frees the old Inner as well, which is still a child of R.
	free_object(r);
	free_object(p);
}

TEST(NodeReplaceTest, ANodeCannotReplaceItself) {
	// Moving its children to itself one by one would never end.
	Node *r = new_recorder("R");
	// A child is needed here: with none to move, the call would end even without the check.
	r->add_child(new_recorder("C"));
	{
		ReportCapture capture;
		r->replace_by(r);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_node == this\" is true.");
	}
	// The refusal comes before anything is changed, so R still has its child.
	EXPECT_EQ(child_names(r), (Lines{ "C" }));
	free_object(r);
}
