// Node names (forbidden characters, the fast and the readable unique-name schemes), paths,
// path resolution, searches and the two tree printouts.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/resource.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<std::string> Lines;

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

std::string name_of(const Node *p_node) {
	return text(p_node->get_name());
}

// Collects the plain output lines printed while it lives.
class PrintCapture {
	PrintHandlerEntry entry;

	static void handler(void *p_userdata, const String &p_string, bool p_error) {
		if (!p_error) {
			static_cast<PrintCapture *>(p_userdata)->lines.push_back(text(p_string));
		}
	}

public:
	Lines lines;

	PrintCapture() {
		entry.printfunc = handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintCapture() { remove_print_handler(&entry); }
};

// The number the next fast unique name will carry.
int64_t next_unique_number() {
	Node *parent = new_object<Node>();
	Node *a = new_object<Node>();
	parent->add_child(a);
	const String name = a->get_name(); // "@@N"
	free_object(parent);
	return name.substr(2).to_int() + 1;
}

// A parent holding p_count children named "Pad0", "Pad1" and so on.
Node *parent_with_padding(int p_count) {
	Node *parent = new_object<Node>();
	for (int i = 0; i < p_count; i++) {
		Node *pad = new_object<Node>();
		pad->set_name("Pad" + String::from_int64(i));
		parent->add_child(pad);
	}
	return parent;
}

// A name with its fast-scheme number (which differs from run to run) cut to its form.
std::string fast_name_form(const std::string &p_name) {
	const size_t at = p_name.rfind('@');
	return at == std::string::npos ? p_name : p_name.substr(0, at + 1) + "#";
}

} // namespace

TEST(NodeNameTest, ForbiddenCharactersAreStripped) {
	Node *n = new_object<Node>();
	n->set_name("a.b:c@d/e\"f");
	EXPECT_EQ(name_of(n), "abcdef");
	{
		ReportCapture capture;
		n->set_name("@/");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"name == \"\"\" is true.");
	}
	EXPECT_EQ(name_of(n), "abcdef");
	free_object(n);
}

TEST(NodeNameTest, FastSchemeNumbersClashesAndUnnamedNodes) {
	Node *parent = new_object<Node>();
	Node *box = new_object<Node>();
	box->set_name("Box");
	parent->add_child(box);
	Node *other = new_object<Node>();
	other->set_name("Other");
	parent->add_child(other);
	// A name that does not clash stays.
	EXPECT_EQ(name_of(other), "Other");

	const int64_t n = next_unique_number();
	other->set_name("Box");
	EXPECT_EQ(name_of(other), "@Box@" + std::to_string(n));
	// Renaming to its own name is no clash.
	box->set_name("Box");
	EXPECT_EQ(name_of(box), "Box");

	Node *u1 = new_object<Node>();
	Node *u2 = new_object<Node>();
	parent->add_child(u1);
	parent->add_child(u2);
	EXPECT_EQ(name_of(u1), "@@" + std::to_string(n + 1));
	EXPECT_EQ(name_of(u2), "@@" + std::to_string(n + 2));
	free_object(parent);
}

TEST(NodeNameTest, FastNamesFailBeforeTheSceneTypesAreRegistered) {
	Node::finish_node_hrcr();
	Node *parent = new_object<Node>();
	Node *child = new_object<Node>();
	{
		ReportCapture capture;
		parent->add_child(child);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!node_hrcr_count.ref()\" is true.");
	}
	// Still added, with the name unchanged.
	EXPECT_EQ(child->get_parent(), parent);
	EXPECT_TRUE(child->get_name().empty());
	Node::init_node_hrcr();
	// The first fast name after registration carries 2.
	Node *next = new_object<Node>();
	parent->add_child(next);
	EXPECT_EQ(name_of(next), "@@2");
	free_object(parent);
}

TEST(NodeNameTest, ReadableSchemeFollowsTheSeparatorAndKeepsTheDigitWidth) {
	struct Case {
		int separator;
		Lines existing;
		const char *name;
		const char *expected;
	} cases[] = {
		{ 0, { "Enemy" }, "Enemy", "Enemy2" },
		{ 0, { "Enemy", "Enemy2" }, "Enemy", "Enemy3" },
		{ 0, { "Enemy2" }, "Enemy2", "Enemy3" },
		{ 0, { "Item09" }, "Item09", "Item10" },
		{ 0, { "Item99" }, "Item99", "Item100" },
		{ 0, { "12" }, "12", "13" },
		{ 0, { "Free" }, "Other", "Other" },
		{ 2, { "Enemy" }, "Enemy", "Enemy_2" },
		{ 2, { "Enemy_7" }, "Enemy_7", "Enemy_8" },
		{ 2, { "Enemy7" }, "Enemy7", "Enemy7_2" },
		{ 3, { "Enemy" }, "Enemy", "Enemy-2" },
		{ 1, { "Enemy" }, "Enemy", "Enemy 2" },
		{ 1, { "Enemy 9" }, "Enemy 9", "Enemy 10" },
		{ 7, { "Enemy" }, "Enemy", "Enemy 2" },
	};
	ProjectSettings settings;
	for (const Case &c : cases) {
		settings.set_setting("node/name_num_separator", c.separator);
		Node *parent = new_object<Node>();
		for (const std::string &name : c.existing) {
			Node *n = new_object<Node>();
			n->set_name(String::utf8(name.c_str()));
			parent->add_child(n);
		}
		Node *child = new_object<Node>();
		child->set_name(c.name);
		parent->add_child(child, true);
		EXPECT_EQ(name_of(child), c.expected) << c.name << " with separator " << c.separator;
		free_object(parent);
	}
}

TEST(NodeNameTest, ReadableSchemeNamesUnnamedNodesAfterTheirClass) {
	ProjectSettings settings;
	Node *parent = new_object<Node>();
	Node *a = new_object<Node>();
	Node *b = new_object<Node>();
	parent->add_child(a, true);
	parent->add_child(b, true);
	EXPECT_EQ(name_of(a), "Node");
	EXPECT_EQ(name_of(b), "Node2");

	struct Case {
		int casing;
		const char *expected;
	} cases[] = { { 0, "NodeRecorder" }, { 1, "nodeRecorder" }, { 2, "node_recorder" } };
	for (const Case &c : cases) {
		settings.set_setting("node/name_casing", c.casing);
		Node *r = new_object<NodeRecorder>();
		parent->add_child(r, true);
		EXPECT_EQ(name_of(r), c.expected);
		parent->remove_child(r);
		free_object(r);
	}
	free_object(parent);
}

TEST(NodeNameTest, RelativePathsWorkOnDetachedSubtrees) {
	Node *root = new_recorder("R");
	Node *a = new_recorder("A");
	Node *b = new_recorder("B");
	Node *a1 = new_recorder("A1");
	root->add_child(a);
	root->add_child(b);
	a->add_child(a1);

	EXPECT_EQ(text(a->get_path_to(a)), ".");
	EXPECT_EQ(text(a->get_path_to(b)), "../B");
	EXPECT_EQ(text(root->get_path_to(a1)), "A/A1");
	EXPECT_EQ(text(a1->get_path_to(root)), "../..");
	EXPECT_EQ(text(a1->get_path_to(b)), "../../B");

	EXPECT_EQ(a->get_node(NodePath("../B")), b);
	EXPECT_EQ(root->get_node(NodePath("A/A1")), a1);
	EXPECT_EQ(root->get_node(NodePath(".")), root);
	EXPECT_EQ(root->get_node(NodePath("A/./A1/..")), a);
	// Sub-names address properties: the node part alone is resolved.
	EXPECT_EQ(root->get_node(NodePath("A:position")), a);
	EXPECT_TRUE(root->has_node(NodePath("B")));
	EXPECT_FALSE(root->has_node(NodePath("C")));
	EXPECT_EQ(root->get_node_or_null(NodePath()), nullptr);

	Node *stranger = new_recorder("S");
	{
		ReportCapture capture;
		EXPECT_TRUE(a->get_path_to(stranger).is_empty());
		EXPECT_EQ(capture.last().condition, "Condition \"!common_parent\" is true. Returned: NodePath()");
		EXPECT_TRUE(a->get_path_to(nullptr).is_empty());
		EXPECT_EQ(capture.last().condition, "Parameter \"p_node\" is null.");
		EXPECT_TRUE(a->get_path().is_empty());
		EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: NodePath()");
		EXPECT_EQ(root->get_node_or_null(NodePath("/R/A")), nullptr);
		EXPECT_EQ(capture.last().condition,
				"Condition \"!data.inside_tree && p_path.is_absolute()\" is true. Returned: nullptr");
		// Climbing above the top: silently null, or reported by get_node.
		const size_t before = capture.count();
		EXPECT_EQ(root->get_node_or_null(NodePath("..")), nullptr);
		EXPECT_EQ(capture.count(), before);
		EXPECT_EQ(root->get_node(NodePath("..")), nullptr);
		EXPECT_EQ(capture.last().condition, "Condition \"!node\" is true. Returned: nullptr");
	}
	free_object(stranger);
	free_object(root);
}

TEST(NodeNameTest, AbsolutePathsAndTheirCacheInsideTheTree) {
	ProjectSettings settings;
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	Node *player = new_recorder("Player");
	Node *gun = new_recorder("Gun");
	player->add_child(gun);
	tree->get_root()->add_child(player);

	EXPECT_EQ(text(gun->get_path()), "/root/Player/Gun");
	EXPECT_EQ(gun->get_node(NodePath("/root/Player")), player);
	EXPECT_EQ(player->get_node(NodePath("/root/Player/Gun")), gun);
	// Only the root's name starts an absolute path.
	EXPECT_EQ(gun->get_node_or_null(NodePath("/Player")), nullptr);
	EXPECT_EQ(gun->get_node_or_null(NodePath("/other/root")), nullptr);

	// Renaming drops the cached paths of the whole subtree.
	NodeRecorder *watcher = new_recorder("tree");
	watcher->watch_tree(tree);
	static_cast<NodeRecorder *>(player)->watch_signals();
	clear_node_trace();
	player->set_name("Hero");
	EXPECT_EQ(text(gun->get_path()), "/root/Hero/Gun");
	EXPECT_EQ(node_trace_filtered({ "signal", "node_renamed" }),
			(Lines{ "Hero signal renamed", "tree node_renamed Hero", "tree signal tree_changed" }));

	// A rename that clashes inside the tree is made unique, never refused.
	Node *twin = new_recorder("Twin");
	tree->get_root()->add_child(twin);
	twin->set_name("Hero");
	EXPECT_EQ(text(twin->get_name()).rfind("@Hero@", 0), 0u);

	// Moving between parents passes through exit and enter: the cache follows.
	twin->get_parent()->remove_child(twin);
	gun->add_child(twin);
	EXPECT_EQ(text(twin->get_path()).rfind("/root/Hero/Gun/@Hero@", 0), 0u);

	tree->finish();
	free_object(tree);
	free_object(watcher);
}

TEST(NodeNameTest, FindNodeMatchesWildcardsAmongOwnedDescendants) {
	Node *root = new_recorder("R");
	Node *unowned = new_recorder("Loose");
	Node *player = new_recorder("Player");
	Node *dotted = new_recorder("Pla");
	Node *deep = new_recorder("Deep");
	root->add_child(unowned);
	root->add_child(player);
	root->add_child(dotted);
	player->add_child(deep);
	player->set_owner(root);
	dotted->set_owner(root);
	deep->set_owner(root);

	EXPECT_EQ(root->find_node("Pla?er"), player);
	EXPECT_EQ(root->find_node("*"), player);
	EXPECT_EQ(root->find_node("*", true, false), unowned);
	EXPECT_EQ(root->find_node("De*"), deep);
	EXPECT_EQ(root->find_node("De*", false), nullptr);
	EXPECT_EQ(root->find_node("Loose"), nullptr);
	EXPECT_EQ(root->find_node("Loose", true, false), unowned);
	EXPECT_EQ(root->find_node(""), nullptr);
	EXPECT_EQ(root->find_node("R", true, false), nullptr);

	EXPECT_EQ(deep->find_parent("R"), root);
	EXPECT_EQ(deep->find_parent("P*"), player);
	EXPECT_EQ(deep->find_parent("Deep"), nullptr);
	free_object(root);
}

TEST(NodeNameTest, GetNodeAndResourceWalksResourceSubNames) {
	Node *root = new_recorder("R");
	NodeRecorder *sprite = new_recorder("Sprite");
	root->add_child(sprite);
	Ref<Resource> material;
	material.create_new();
	sprite->set_material(material);

	Ref<Resource> res;
	Vector<StringName> leftover;
	// A value that is not a resource (here the metadata dictionary) ends the walk: the
	// rest addresses properties.
	EXPECT_EQ(root->get_node_and_resource(NodePath("Sprite:material:__meta__"), res, leftover, false), sprite);
	EXPECT_EQ(res, material);
	ASSERT_EQ(leftover.size(), 1);
	EXPECT_EQ(text(leftover[0]), "__meta__");

	// With the last sub-name taken as a property, it is not read at all.
	EXPECT_EQ(root->get_node_and_resource(NodePath("Sprite:material:roughness"), res, leftover, true), sprite);
	EXPECT_EQ(res, material);
	ASSERT_EQ(leftover.size(), 1);
	EXPECT_EQ(text(leftover[0]), "roughness");

	// A property that reads Nil means nothing is at that path.
	EXPECT_EQ(root->get_node_and_resource(NodePath("Sprite:material:roughness"), res, leftover, false), nullptr);
	EXPECT_TRUE(res.is_null());
	EXPECT_EQ(leftover.size(), 0);

	// The script-facing form: node, resource and the leftover as a property path.
	Array found = root->call("get_node_and_resource", NodePath("Sprite:material:__meta__"));
	ASSERT_EQ(found.size(), 3);
	EXPECT_EQ(static_cast<Object *>(found[0]), sprite);
	EXPECT_EQ(static_cast<Object *>(found[1]), material.ptr());
	EXPECT_EQ(text(String(NodePath(found[2]))), ":__meta__");
	Array missing = root->call("get_node_and_resource", NodePath("Sprite:material:roughness"));
	ASSERT_EQ(missing.size(), 3);
	EXPECT_EQ(missing[0].get_type(), Variant::NIL);
	EXPECT_EQ(missing[1].get_type(), Variant::NIL);
	EXPECT_TRUE(root->has_node_and_resource(NodePath("Sprite:material:__meta__")));
	EXPECT_FALSE(root->has_node_and_resource(NodePath("Sprite:material:roughness")));
	EXPECT_FALSE(root->has_node_and_resource(NodePath("Nothing")));
	sprite->set_material(Ref<Resource>());
	free_object(root);
}

TEST(NodeNameTest, PrintTreeListsRelativePaths) {
	Node *root = new_recorder("Top");
	Node *first = new_recorder("First");
	root->add_child(first);
	first->add_child(new_recorder("Inner"));
	root->add_child(new_recorder("Second"));
	PrintCapture capture;
	root->print_tree();
	EXPECT_EQ(capture.lines, (Lines{ ".", "First", "First/Inner", "Second" }));
	free_object(root);
}

TEST(NodeNameTest, PrintTreePrettyDrawsTheNesting) {
	Node *r = new_recorder("R");
	Node *a = new_recorder("A");
	r->add_child(a);
	a->add_child(new_recorder("A1"));
	r->add_child(new_recorder("B"));
	{
		PrintCapture capture;
		r->print_tree_pretty();
		EXPECT_EQ(capture.lines, (Lines{ " ┖╴R", "    ┠╴A", "    ┃  ┖╴A1", "    ┖╴B" }));
	}
	{
		PrintCapture capture;
		a->get_child(0)->print_tree_pretty();
		EXPECT_EQ(capture.lines, (Lines{ " ┖╴A1" }));
	}
	free_object(r);
}

TEST(NodeNameTest, NamesAmongManySiblingsMatchThoseAmongFew) {
	// A node with many children looks their names up instead of walking them: the names
	// given stay those a node with a few children gives, through adds, renames, removals,
	// moves and names set without a check.
	auto scenario = [](int p_padding) {
		Lines out;
		Node *parent = parent_with_padding(p_padding);
		auto add = [&](const char *p_name, bool p_legible) {
			Node *n = new_object<Node>();
			n->set_name(p_name);
			parent->add_child(n, p_legible);
			out.push_back(fast_name_form(name_of(n)));
			return n;
		};
		Node *enemy = add("Enemy", false);
		Node *enemy2 = add("Enemy", true);
		Node *enemy3 = add("Enemy", true);
		enemy2->set_name("Enemy3"); // taken: the fast scheme renames it
		out.push_back(fast_name_form(name_of(enemy2)));
		enemy->set_name("Enemy"); // its own name is no clash
		out.push_back(name_of(enemy));
		parent->remove_child(enemy3);
		add("Enemy3", true); // free again
		enemy3->set_name("Enemy"); // renamed while detached, then added back
		parent->add_child(enemy3, true);
		out.push_back(name_of(enemy3));
		enemy->_set_name_nocheck("Twin");
		add("Twin", true);
		add("Enemy", false); // free since the first one became Twin
		parent->move_child(enemy3, 0);
		add("Enemy2", true);
		add("Twin", false);
		// Emptied and filled again.
		while (parent->get_child_count()) {
			Node *c = parent->get_child(parent->get_child_count() - 1);
			parent->remove_child(c);
			free_object(c);
		}
		add("Enemy", true);
		add("Enemy", true);
		free_object(parent);
		return out;
	};
	const Lines few = scenario(0);
	const Lines expected = { "Enemy", "Enemy2", "Enemy3", "@Enemy3@#", "Enemy", "Enemy3", "Enemy2", "Twin2", "Enemy",
		"Enemy4", "@Twin@#", "Enemy", "Enemy2" };
	EXPECT_EQ(few, expected);
	for (int padding : { 31, 32, 33, 200 }) {
		EXPECT_EQ(scenario(padding), few) << padding;
	}
}

TEST(NodeNameTest, NamesAmongManySiblingsMatchThoseAmongFewOverRandomChanges) {
	// The same random adds, renames and removals on a parent with a few children and on
	// parents with many (whose names are looked up): every name given must match. A small
	// pool of names makes clashes, renames back and forth and names leaving and coming back
	// frequent, among padding names that crowd the lookup.
	static const char *const pool[] = { "A", "B", "C", "Enemy", "Enemy2", "Enemy3", "B2", "Tile", "Tile2", "Z" };
	auto scenario = [](int p_padding) {
		Lines out;
		uint32_t state = 12345;
		auto next = [&](uint32_t p_bound) {
			state = state * 1664525u + 1013904223u;
			return (state >> 8) % p_bound;
		};
		Node *parent = parent_with_padding(p_padding);
		std::vector<Node *> mine;
		for (int step = 0; step < 1500; step++) {
			const uint32_t what = next(10);
			if (what < 4 || mine.empty()) {
				Node *n = new_object<Node>();
				n->set_name(pool[next(10)]);
				parent->add_child(n, true);
				mine.push_back(n);
				out.push_back(name_of(n));
			} else if (what < 7) {
				Node *n = mine[next(uint32_t(mine.size()))];
				n->set_name(pool[next(10)]);
				out.push_back(fast_name_form(name_of(n)));
			} else {
				const size_t at = next(uint32_t(mine.size()));
				Node *n = mine[at];
				mine.erase(mine.begin() + long(at));
				parent->remove_child(n);
				free_object(n);
			}
		}
		free_object(parent);
		return out;
	};
	const Lines few = scenario(0);
	ASSERT_GT(few.size(), 800u);
	for (int padding : { 40, 300 }) {
		EXPECT_EQ(scenario(padding), few) << padding;
	}
}

TEST(NodeNameTest, NamesKeptAsTheyAreMatchTheValidatedForm) {
	// Names without a forbidden character are kept without validating them; every name
	// must still come out as the validation gives it.
	const char *const names[] = { "Plain", "with space", "  ", "a.b", ".", "x:y", "@start", "end@", "a/b/c",
		"q\"uote", "a.b:c@d/e\"f", "tab\tand\nnewline", "Ünïcødé", "名前", "x..y", "1.5", "N10000", "@@3", "-_+=!#$%^&*()" };
	for (const char *name : names) {
		const String given = String::utf8(name);
		Node *n = new_object<Node>();
		n->set_name("Before");
		{
			ReportCapture capture;
			n->set_name(given);
			const String expected = given.validate_node_name();
			EXPECT_EQ(name_of(n), text(expected.empty() ? String("Before") : expected)) << name;
			EXPECT_EQ(capture.count(), expected.empty() ? 1u : 0u) << name;
		}
		free_object(n);
	}
}
