// The text form of scenes and resources: what the reader refuses and with which report,
// what the node section stores, the writer's exact text, round trips through text and
// binary files, dependencies and their renaming.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/image.h"
#include "core/message_queue.h"
#include "core/variant_parser.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/resource_preloader.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/variant_samples.h"
#include "tests/scene/resources/scene_test_support.h"
#include "tests/test_utils.h"

namespace {

// A resource whose "slow" property takes a moment to set, and an amount set after it.
class SlowlySetItem : public Resource {
	ZARVO_CLASS(SlowlySetItem, Resource);

public:
	int amount = 0;
	void set_slow(int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
	int get_slow() const { return 0; }
	void set_amount(int p_amount) { amount = p_amount; }
	int get_amount() const { return amount; }

protected:
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("set_slow", &SlowlySetItem::set_slow);
		ClassDB::bind_method("get_slow", &SlowlySetItem::get_slow);
		ClassDB::bind_method("set_amount", &SlowlySetItem::set_amount);
		ClassDB::bind_method("get_amount", &SlowlySetItem::get_amount);
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "slow"), "set_slow", "get_slow");
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "amount"), "set_amount", "get_amount");
	}
};

class TextTestClasses : public SceneTestClasses {
public:
	void SetUp() override {
		SceneTestClasses::SetUp();
		// The staged loader's class enters the registry when the first one is made.
		Ref<ResourceInteractiveLoaderText> first;
		first.create_new();
		// Pictures are made by name when a file names their type, as the core types register them.
		ClassDB::register_class<Image>();
		ClassDB::register_class<SlowlySetItem>();
	}
};

const ::testing::Environment *const text_test_classes = ::testing::AddGlobalTestEnvironment(new TextTestClasses);

class ResourceFormatTextTest : public SceneFormatFixture {
protected:
	// Loads a file of the project through the loader table, without the cache.
	Ref<Resource> load(const char *p_name, Error *r_error = nullptr) {
		return ResourceLoader::load(String("res://") + p_name, "", true, r_error);
	}

	// Loads p_text as res://p_name through the text loader alone, and gives its error.
	Error load_text(const char *p_name, const std::string &p_text, Ref<Resource> *r_res = nullptr) {
		dir.write(p_name, p_text);
		Error err = OK;
		Ref<Resource> res = ResourceFormatLoaderText::singleton->load(String("res://") + p_name, String("res://") + p_name, &err);
		if (r_res) {
			*r_res = res;
		}
		return err;
	}
};

// The script language is not part of the scene library: while one of these lives, a
// stand-in loader gives every ".zv" file a bare script of the same path.
struct ScopedScriptLoader {
	Ref<SceneTestScriptLoader> loader;
	ScopedScriptLoader() {
		loader.create_new();
		ResourceLoader::add_resource_format_loader(loader);
	}
	~ScopedScriptLoader() { ResourceLoader::remove_resource_format_loader(loader); }
};

struct TreeHolder {
	Node *root = nullptr;
	explicit TreeHolder(Node *p_root) :
			root(p_root) {}
	~TreeHolder() {
		if (root) {
			free_object(root);
		}
	}
};

} // namespace

TEST_F(ResourceFormatTextTest, MalformedFilesFailWithTheirReport) {
	const std::string res_head = "[zv_resource type=\"SceneTestItem\" format=2]\n\n";
	const struct {
		const char *name;
		std::string text;
		Error error;
		const char *report; // The parse error after "res://<name>:"; null when none is made.
	} cases[] = {
		{ "newer.tres", "[zv_resource type=\"Resource\" format=3]\n", ERR_PARSE_ERROR, "1 - Parse Error: Saved with newer format version" },
		{ "kind.tres", "[zv_thing]\n", ERR_PARSE_ERROR, "1 - Parse Error: Unrecognized file type: zv_thing" },
		{ "typeless.tres", "[zv_resource]\n", ERR_PARSE_ERROR, "1 - Parse Error: Missing 'type' field in 'zv_resource' tag" },
		{ "header.tscn", "[zv_scene]\n", ERR_FILE_CORRUPT, "2 - Parse Error: Unexpected end of file" },
		{ "pathless.tres", res_head + "[ext_resource type=\"Resource\" id=1]\n", ERR_FILE_CORRUPT,
				"3 - Parse Error: Missing 'path' in external resource tag" },
		{ "missing.tres", res_head + "[ext_resource path=\"res://nothere.tres\" type=\"Resource\" id=1]\n", ERR_FILE_CORRUPT,
				"3 - Parse Error: [ext_resource] referenced nonexistent resource at: res://nothere.tres" },
		// The file ends where a section must still come.
		{ "ext_end.tres", res_head + "[ext_resource path=\"res://dep.tres\" type=\"SceneTestItem\" id=1]\n", ERR_FILE_CORRUPT,
				"4 - Parse Error: Unexpected end of file" },
		{ "sub_end.tres", res_head + "[sub_resource type=\"SceneTestItem\" id=1]\namount = 1\n", ERR_FILE_CORRUPT,
				"5 - Parse Error: Premature end of file while parsing [sub_resource]" },
		{ "sub_nameless.tres", res_head + "[sub_resource type=\"SceneTestItem\" id=1]\n= 1\n", ERR_FILE_CORRUPT,
				"4 - Parse Error: Premature end of file while parsing [sub_resource]" },
		{ "main_nameless.tres", res_head + "[resource]\n= 1\n", ERR_PARSE_ERROR, nullptr },
		{ "not_resource.tres", res_head + "[sub_resource type=\"Node\" id=1]\n", ERR_FILE_CORRUPT,
				"3 - Parse Error: Can't create sub resource of type, because not a resource: Node" },
		{ "unknown_class.tres", res_head + "[sub_resource type=\"NoSuchClass\" id=1]\n", ERR_FILE_CORRUPT,
				"3 - Parse Error: Can't create sub resource of type: NoSuchClass" },
		{ "unknown_tag.tres", res_head + "[stuff]\n", ERR_FILE_CORRUPT, "3 - Parse Error: Unknown tag in file: stuff" },
		{ "extra.tres", res_head + "[resource]\namount = 1\n[resource]\n", ERR_FILE_CORRUPT,
				"5 - Parse Error: Extra tag found when parsing main resource file" },
		{ "forward.tres", res_head + "[resource]\nnext = SubResource( 2 )\n", ERR_PARSE_ERROR,
				"4 - Parse Error: Can't load cached sub-resource: res://forward.tres::2" },
		{ "ext_id.tres", res_head + "[resource]\nnext = ExtResource( 7 )\n", ERR_PARSE_ERROR,
				"4 - Parse Error: Can't load cached ext-resource #7" },
		{ "bracket.tres", res_head + "[sub_resource type=\"SceneTestItem\" id=1]\n\n[resource]\nnext = SubResource( 1 ]\n",
				ERR_PARSE_ERROR, "6 - Parse Error: Expected ')'" },
		{ "quoted_id.tres", res_head + "[resource]\nnext = SubResource( \"1\" )\n", ERR_PARSE_ERROR,
				"4 - Parse Error: Expected number (sub-resource index)" },
		{ "node_in.tres", res_head + "[node name=\"A\"]\n", ERR_FILE_CORRUPT, "3 - Parse Error: found the 'node' tag on a resource file!" },
		{ "resource_in.tscn", "[zv_scene format=2]\n\n[resource]\n", ERR_FILE_CORRUPT,
				"3 - Parse Error: found the 'resource' tag on a scene file!" },
		{ "placeholder.tscn", "[zv_scene format=2]\n\n[node name=\"A\" instance_placeholder=\"res://b.tscn\"]\n", ERR_FILE_CORRUPT,
				"3 - Parse Error: Instance Placeholder can't be used for inheritance." },
		{ "late_ext.tscn", "[zv_scene format=2]\n\n[node name=\"A\" type=\"Node\"]\n\n[ext_resource path=\"res://x\" type=\"Resource\" id=1]\n",
				ERR_FILE_CORRUPT, "5 - Parse Error: " },
		// A connection without its target is refused without a parse error report.
		{ "connection.tscn", "[zv_scene format=2]\n\n[node name=\"A\" type=\"Node\"]\n\n[connection signal=\"s\" from=\".\" method=\"m\"]\n",
				ERR_FILE_CORRUPT, nullptr },
	};
	dir.write("dep.tres", "[zv_resource type=\"SceneTestItem\" format=2]\n\n[resource]\n");
	for (const auto &c : cases) {
		ReportCapture capture;
		Ref<Resource> res;
		EXPECT_EQ(load_text(c.name, c.text, &res), c.error) << c.name;
		EXPECT_TRUE(res.is_null()) << c.name;
		std::string parse_error;
		for (const ReportCapture::Report &r : capture.reports) {
			if (r.condition.find("Parse Error") != std::string::npos) {
				parse_error = r.condition;
			}
		}
		if (c.report) {
			EXPECT_EQ(parse_error, std::string("res://") + c.name + ":" + c.report) << c.name;
		} else if (std::string(c.name) == "connection.tscn") {
			EXPECT_EQ(parse_error, "") << c.name;
		}
	}

	// An empty file ends at once; nothing is made.
	ReportCapture capture;
	Ref<Resource> res;
	load_text("empty.tres", "", &res);
	EXPECT_TRUE(res.is_null());
	EXPECT_TRUE(capture.has_condition("res://empty.tres:1 - Parse Error: "));
}

TEST_F(ResourceFormatTextTest, ReaderStagesAndReferences) {
	dir.write("dep.tres", "[zv_resource type=\"SceneTestItem\" format=2]\n\n[resource]\namount = 9\n");
	dir.mkdir("ui");
	dir.write("ui/own.tres", "[zv_resource type=\"SceneTestItem\" format=2]\n\n[resource]\namount = 4\n");
	dir.write("ui/main.tres", "[zv_resource type=\"SceneTestItem\" load_steps=9 format=2]\n\n"
							  "[ext_resource path=\"own.tres\" type=\"SceneTestItem\" id=1]\n"
							  "[ext_resource path=\"res://dep.tres\" type=\"SceneTestItem\" id=2]\n\n"
							  "; a comment between sections\n"
							  "[sub_resource type=\"SceneTestItem\" id=1]\n"
							  "amount = 1 ; and after a value\n"
							  "next = ExtResource( 1 )\n\n"
							  "[sub_resource type=\"SceneTestItem\" id=1]\n"
							  "amount = 99\n\n"
							  "[resource]\n"
							  "\"amount\" = 5\n"
							  "next = SubResource( 1 )\n");
	const Ref<ResourceInteractiveLoader> ria = ResourceFormatLoaderText::singleton->load_interactive("res://ui/main.tres");
	ASSERT_TRUE(ria.is_valid());
	EXPECT_EQ(ria->get_stage_count(), 9);
	Error err = OK;
	int polls = 0;
	while ((err = ria->poll()) == OK) {
		polls++;
	}
	EXPECT_EQ(err, ERR_FILE_EOF);
	EXPECT_EQ(ria->poll(), ERR_FILE_EOF);
	// Two references, two sub-resources (the second repeats the first's id and is dropped)
	// and the main section.
	EXPECT_EQ(ria->get_stage(), 5);
	EXPECT_EQ(polls, 4);

	const Ref<SceneTestItem> main = ria->get_resource();
	ASSERT_TRUE(main.is_valid());
	EXPECT_EQ(main->get_path(), "res://ui/main.tres");
	EXPECT_EQ(main->amount, 5);
	const Ref<SceneTestItem> sub = main->next;
	ASSERT_TRUE(sub.is_valid());
	EXPECT_EQ(sub->get_path(), "res://ui/main.tres::1");
	EXPECT_EQ(sub->amount, 1);
	const Ref<SceneTestItem> own = sub->next;
	ASSERT_TRUE(own.is_valid());
	EXPECT_EQ(own->get_path(), "res://ui/own.tres");
	EXPECT_EQ(own->amount, 4);

	// The loader front reads only the header and the references.
	EXPECT_EQ(ResourceFormatLoaderText::singleton->get_resource_type("res://ui/main.tres"), "SceneTestItem");
	EXPECT_EQ(ResourceFormatLoaderText::singleton->get_resource_type("res://NOTHERE.TSCN"), "PackedScene");
	EXPECT_EQ(ResourceFormatLoaderText::singleton->get_resource_type("res://main.res"), "");
	List<String> deps;
	ResourceFormatLoaderText::singleton->get_dependencies("res://ui/main.tres", &deps, true);
	ASSERT_EQ(deps.size(), 2);
	EXPECT_EQ(deps.front()->get(), "res://ui/own.tres::SceneTestItem");
	EXPECT_EQ(deps.back()->get(), "res://dep.tres::SceneTestItem");

	List<String> exts;
	ResourceFormatLoaderText::singleton->get_recognized_extensions_for_type("PackedScene", &exts);
	ResourceFormatLoaderText::singleton->get_recognized_extensions_for_type("Texture", &exts);
	ResourceFormatLoaderText::singleton->get_recognized_extensions_for_type("", &exts);
	ASSERT_EQ(exts.size(), 4);
	EXPECT_EQ(exts[0], "tscn");
	EXPECT_EQ(exts[1], "tres");
	EXPECT_EQ(exts[2], "tscn");
	EXPECT_EQ(exts[3], "tres");

	// A successful start leaves OK in the error.
	err = FAILED;
	ResourceFormatLoaderText::singleton->load_interactive("res://dep.tres", "", &err);
	EXPECT_EQ(err, OK);
}

// Loads of one file on several threads at once, without the cache for the file itself,
// share the sub-resources another load entered: none of them takes one that the other
// load is still filling in.
TEST_F(ResourceFormatTextTest, LoadsOnSeveralThreadsAtOnceTakeOnlyWholeSubResources) {
	dir.write("half.tres", "[zv_resource type=\"SceneTestItem\" load_steps=2 format=2]\n\n"
						   "[sub_resource type=\"SlowlySetItem\" id=1]\nslow = 1\namount = 7\n\n"
						   "[resource]\nnext = SubResource( 1 )\n");
	ReportCapture capture;
	std::atomic<int> half_made{ 0 };
	for (int round = 0; round < 10; round++) {
		Ref<Resource> loaded[4];
		run_together(4, [&](int t) {
			loaded[t] = load("half.tres");
			// As the load hands it over.
			Ref<SlowlySetItem> sub = loaded[t].is_valid() ? Ref<Resource>::from_variant(loaded[t]->get("next")) : Ref<Resource>();
			if (sub.is_null() || sub->get_amount() != 7) {
				half_made++;
			}
		});
	}
	EXPECT_EQ(half_made.load(), 0);
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(ResourceFormatTextTest, TheNodeSectionStoresWhatItsTagsSay) {
	dir.write("base.tscn", "[zv_scene format=2]\n\n[node name=\"Base\" type=\"Node\"]\n");
	Ref<Resource> res;
	ASSERT_EQ(load_text("inherit.tscn",
					  "[zv_scene load_steps=2 format=2]\n\n"
					  "[ext_resource path=\"res://base.tscn\" type=\"PackedScene\" id=1]\n\n"
					  "[node name=\"Root\" instance=ExtResource( 1 )]\n\n"
					  "[node name=\"A\" type=\"Node\" parent=\".\" groups=[\n\"g\",\n]]\n"
					  "value = 1\n"
					  "value = 1\n\n"
					  "[node name=\"Inside\" parent=\"A/B\" index=\"3\"]\n\n"
					  "[node name=\"Sub\" parent=\".\" instance=ExtResource( 1 ) instance_placeholder=\"res://later.tscn\"]\n\n"
					  "[connection signal=\"s\" from=\"./A/../Sub\" to=\".\" method=\"m\" binds= [ 1, 2, 3 ]]\n\n"
					  "[editable path=\"./Sub\"]\n",
					  &res),
			OK);
	const Ref<PackedScene> scene = res;
	ASSERT_TRUE(scene.is_valid());
	const Ref<SceneState> state = scene->get_state();
	ASSERT_EQ(state->get_node_count(), 4);
	// The first node's instance is the inherited scene.
	EXPECT_EQ(state->get_base_scene(), 0);
	EXPECT_EQ(state->get_nodes()[0].instance, -1);
	EXPECT_EQ(state->get_nodes()[0].owner, -1);
	EXPECT_EQ(state->get_nodes()[0].type, SceneState::TYPE_FROM_INSTANCE);
	// "." is put in front of parents; the owner defaults to the root, except for a node
	// without type or instance, which belongs to an instanced scene.
	EXPECT_EQ(std_text(state->get_node_paths()[0]), ".");
	EXPECT_EQ(state->get_nodes()[1].owner, 0);
	EXPECT_EQ(std_text(state->get_node_paths()[1]), "./A/B");
	EXPECT_EQ(state->get_nodes()[2].owner, -1);
	EXPECT_EQ(state->get_node_index(2), 3);
	// Every property line adds its own name and value.
	EXPECT_EQ(state->get_node_property_count(1), 2);
	EXPECT_NE(state->get_nodes()[1].properties[0].value, state->get_nodes()[1].properties[1].value);
	EXPECT_EQ(state->get_node_groups(1)[0], "g");
	// The placeholder wins over the instance.
	EXPECT_TRUE(state->is_node_instance_placeholder(3));
	EXPECT_EQ(state->get_node_instance_placeholder(3), "res://later.tscn");
	ASSERT_EQ(state->get_connection_count(), 1);
	EXPECT_EQ(state->get_connection_flags(0), Object::CONNECT_PERSIST);
	EXPECT_EQ(std_text(state->get_connection_source(0)), "Sub");
	EXPECT_EQ(state->get_connection_binds(0).size(), 3);
	ASSERT_EQ(state->get_editable_instances().size(), 1);
	EXPECT_EQ(std_text(state->get_editable_instances()[0]), "Sub");

	const struct {
		const char *in;
		const char *out;
	} paths[] = { { "./A/../B", "B" }, { "A/..", "." }, { "../A", "../A" }, { ".", "." }, { "A/./B", "A/B" } };
	for (const auto &p : paths) {
		EXPECT_EQ(std_text(normalize_node_path(NodePath(p.in))), p.out) << p.in;
	}
}

TEST_F(ResourceFormatTextTest, TheWriterSpacingIdsAndQuoting) {
	// A scene: groups sorted one per line, a sub-resource, escaped names, connection flags
	// other than the persistent flag and bound arguments.
	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	root->add_to_group("b", true);
	root->add_to_group("a", true);
	SceneTestNode *child = add(root, "Child", root);
	child->_set_name_nocheck("Say \"hi\""); // A name that set_name would not take.
	child->value = 3;
	Ref<SceneTestItem> item;
	item.create_new();
	item->amount = 2;
	child->item = item;
	ASSERT_EQ(child->connect("pinged", root, "on_ping", make_variant_vector(1), Object::CONNECT_PERSIST | Object::CONNECT_DEFERRED), OK);
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);
	ASSERT_EQ(ResourceSaver::save("res://scene.tscn", scene), OK);
	EXPECT_EQ(dir.read("scene.tscn"),
			"[zv_scene load_steps=2 format=2]\n\n"
			"[sub_resource type=\"SceneTestItem\" id=1]\n"
			"amount = 2\n\n"
			"[node name=\"Root\" type=\"SceneTestNode\" groups=[\n\"a\",\n\"b\",\n]]\n\n"
			"[node name=\"Say \\\"hi\\\"\" type=\"SceneTestNode\" parent=\".\"]\n"
			"value = 3\n"
			"item = SubResource( 1 )\n\n"
			"[connection signal=\"pinged\" from=\"Say \\\"hi\\\"\" to=\".\" method=\"on_ping\" flags=3 binds= [ 1 ]]\n");
	EXPECT_FALSE(dir.exists("scene.tscn.tmp"));

	// A resource: stored sub-resource ids are kept, a repeated one and a new one get the
	// next free ids; values equal to the class defaults are left out.
	Ref<SceneTestItem> main, x, y, z;
	main.create_new();
	x.create_new();
	y.create_new();
	z.create_new();
	main->next = x;
	x->next = y;
	y->next = z;
	x->amount = 1;
	y->amount = 2;
	z->amount = 3;
	z->set_subindex(5);
	y->set_subindex(5);
	ASSERT_EQ(ResourceSaver::save("res://item.tres", main), OK);
	EXPECT_EQ(dir.read("item.tres"),
			"[zv_resource type=\"SceneTestItem\" load_steps=4 format=2]\n\n"
			"[sub_resource type=\"SceneTestItem\" id=5]\n"
			"amount = 3\n\n"
			"[sub_resource type=\"SceneTestItem\" id=6]\n"
			"amount = 2\n"
			"next = SubResource( 5 )\n\n"
			"[sub_resource type=\"SceneTestItem\" id=7]\n"
			"amount = 1\n"
			"next = SubResource( 6 )\n\n"
			"[resource]\n"
			"next = SubResource( 7 )\n");

	// External files are numbered in the order found and keep their stored paths.
	z->set_path("res://z.tres");
	ASSERT_EQ(ResourceSaver::save("res://item.tres", main), OK);
	EXPECT_NE(dir.read("item.tres").find("[ext_resource path=\"res://z.tres\" type=\"SceneTestItem\" id=1]\n\n"), std::string::npos);
	z->set_path("");

	// Only a scene goes to ".tscn".
	EXPECT_EQ(ResourceFormatSaverText::singleton->save("res://item.tscn", main), ERR_FILE_UNRECOGNIZED);

	const struct {
		const char *name;
		const char *written;
	} keys[] = {
		{ "plain", "plain" },
		{ "with space", "\"with space\"" },
		{ "a=b", "\"a=b\"" },
		{ "semi;colon", "\"semi;colon\"" },
		{ "[lead", "\"[lead\"" },
		{ "in[side", "in[side" },
		{ "q\"uote", "\"q\\\"uote\"" },
	};
	for (const auto &k : keys) {
		EXPECT_EQ(std_text(encode_setting_key(k.name)), k.written) << k.name;
	}
}

TEST_F(ResourceFormatTextTest, EmbeddedResourcesThatReferToEachOtherAreReported) {
	Ref<SceneTestItem> main, a, b;
	main.create_new();
	a.create_new();
	b.create_new();
	main->next = a;
	a->next = b;
	b->next = a;
	ReportCapture capture;
	EXPECT_EQ(ResourceSaver::save("res://cycle.tres", main), OK);
	EXPECT_TRUE(capture.has_condition("Circular reference between embedded resources found: the reference back to one of them will be null next time it's loaded."));
	b->next.unref(); // Break the cycle so the test frees everything.
}

TEST_F(ResourceFormatTextTest, TreesRoundTripThroughTextAndBinaryFiles) {
	dir.write("sub.tscn", "[zv_scene format=2]\n\n[node name=\"Sub\" type=\"SceneTestNode\"]\nvalue = 8\n");
	const Ref<PackedScene> sub = load("sub.tscn");
	ASSERT_TRUE(sub.is_valid());
	sub->set_path("res://sub.tscn");

	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	SceneTestNode *a = add(root, "A", root);
	a->value = 4;
	a->ratio = 0.25f;
	a->add_to_group("team", true);
	Node *sub_root = sub->instance();
	ASSERT_NE(sub_root, nullptr);
	a->add_child(sub_root);
	sub_root->set_owner(root);
	ASSERT_EQ(sub_root->connect("pinged", a, "on_ping", Vector<Variant>(), Object::CONNECT_PERSIST), OK);
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);

	for (const char *name : { "tree.tscn", "tree.scn" }) {
		SCOPED_TRACE(name);
		ASSERT_EQ(ResourceSaver::save(String("res://") + name, scene), OK);
		const Ref<PackedScene> loaded = load(name);
		ASSERT_TRUE(loaded.is_valid());
		TreeHolder tree(loaded->instance());
		ASSERT_NE(tree.root, nullptr);
		EXPECT_EQ(tree.root->get_name(), StringName("Root"));
		EXPECT_EQ(tree.root->get_filename(), String("res://") + name);
		SceneTestNode *la = Object::cast_to<SceneTestNode>(tree.root->get_node_or_null(NodePath("A")));
		ASSERT_NE(la, nullptr);
		EXPECT_EQ(la->value, 4);
		EXPECT_EQ(la->ratio, 0.25f);
		EXPECT_TRUE(la->is_in_group("team"));
		EXPECT_EQ(la->get_owner(), tree.root);
		SceneTestNode *ls = Object::cast_to<SceneTestNode>(tree.root->get_node_or_null(NodePath("A/Sub")));
		ASSERT_NE(ls, nullptr);
		EXPECT_EQ(ls->value, 8);
		EXPECT_EQ(ls->get_filename(), "res://sub.tscn");
		EXPECT_EQ(ls->get_owner(), tree.root);
		ls->emit_signal("pinged");
		EXPECT_EQ(la->pings, 1);
	}

	// A file this writer produced saves back byte for byte.
	const Ref<PackedScene> again = load("tree.tscn");
	ASSERT_EQ(ResourceSaver::save("res://again.tscn", again), OK);
	EXPECT_EQ(dir.read("again.tscn"), dir.read("tree.tscn"));
}

TEST_F(ResourceFormatTextTest, AnImageRoundTripsThroughATextResourceByteForByte) {
	Ref<Image> image;
	image.create_new();
	image->create(5, 3, false, Image::FORMAT_RGBA8);
	image->lock();
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 5; x++) {
			image->set_pixel(x, y, Color(x / 4.0f, y / 2.0f, 0.5f, 1.0f - x / 8.0f));
		}
	}
	image->unlock();
	image->generate_mipmaps();
	ASSERT_EQ(ResourceSaver::save("res://picture.tres", image), OK);
	EXPECT_EQ(dir.read("picture.tres").rfind("[zv_resource type=\"Image\" format=2]\n\n[resource]\ndata = {\n\"data\": PoolByteArray( 0, 0, 127, 255,", 0), 0u);

	const Ref<Image> back = load("picture.tres");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_size(), image->get_size());
	EXPECT_EQ(back->get_format(), Image::FORMAT_RGBA8);
	EXPECT_TRUE(back->has_mipmaps());
	const PoolVector<uint8_t> want = image->get_data();
	const PoolVector<uint8_t> got = back->get_data();
	ASSERT_EQ(got.size(), want.size());
	EXPECT_EQ(memcmp(got.read().ptr(), want.read().ptr(), want.size()), 0);

	// What was read writes the same text again.
	ASSERT_EQ(ResourceSaver::save("res://again.tres", back), OK);
	EXPECT_EQ(dir.read("again.tres"), dir.read("picture.tres"));
}

TEST_F(ResourceFormatTextTest, ScriptsFromOutsideTheProjectAreNotSet) {
	TempDir outside;
	outside.write("item.tres", "[zv_resource type=\"SceneTestItem\" format=2]\n\n"
							   "[sub_resource type=\"Resource\" id=1]\n\n"
							   "[resource]\nscript = SubResource( 1 )\namount = 2\n");
	ReportCapture capture;
	Error err = FAILED;
	const Ref<SceneTestItem> item = ResourceFormatLoaderText::singleton->load((outside / "item.tres").c_str(), (outside / "item.tres").c_str(), &err);
	ASSERT_TRUE(item.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(item->amount, 2);
	EXPECT_TRUE(item->get_script().is_null());
	EXPECT_TRUE(capture.has_condition("Not setting the script of a resource loaded from outside \"res://\": " + (outside / "item.tres") +
			" (its script \"" + (outside / "item.tres") + "::1\" is not one of the project's script files)."));
}

// Every form a game saves in, from outside the project and from inside it: the project's
// own script files are set, a script the file carries is set only from inside.
TEST_F(ResourceFormatTextTest, FilesFromOutsideSetTheProjectsScriptsAndNoneTheyCarry) {
	ScopedScriptLoader script_loader;
	dir.write("enemy.zv", "");
	const Ref<Script> project = ResourceLoader::load("res://enemy.zv");
	ASSERT_TRUE(project.is_valid());
	const auto script_of = [](const Object *p_object) {
		return Object::cast_to<Script>(static_cast<Object *>(p_object->get_script().get()));
	};

	// A resource of the project's script with a sub-resource carrying a script of its own.
	Ref<SceneTestItem> item;
	item.create_new();
	item->amount = 2;
	item->set_script(RefPtr::share(project.ptr()));
	Ref<SceneTestItem> inner;
	inner.create_new();
	inner->amount = 3;
	Ref<SceneTestScript> carried;
	carried.create_new();
	inner->set_script(RefPtr::share(carried.ptr()));
	item->next = inner;
	// A scene whose root has the project's script and whose child carries one.
	Node *root = new_object<SceneTestNode>();
	root->set_name("Root");
	root->set_script(RefPtr::share(project.ptr()));
	Node *child = new_object<SceneTestNode>();
	child->set_name("Child");
	child->set_script(RefPtr::share(carried.ptr()));
	root->add_child(child);
	child->set_owner(root);
	Ref<PackedScene> packed;
	packed.create_new();
	ASSERT_EQ(packed->pack(root), OK);
	free_object(root);

	TempDir outside;
	mkdir((outside / "saves").c_str(), 0755);
	struct Form {
		std::string path;
		bool trusted;
	} forms[] = {
		{ outside / "slot.tres", false },
		{ outside / "saves/slot.res", false },
		{ outside / "level.tscn", false },
		{ outside / "saves/level.scn", false },
		{ "res://slot.tres", true },
		{ "res://slot.res", true },
		{ "res://level.tscn", true },
		{ "res://level.scn", true },
	};
	for (const Form &f : forms) {
		const bool scene = f.path.find(".tscn") != std::string::npos || f.path.find(".scn") != std::string::npos;
		ASSERT_EQ(ResourceSaver::save(f.path.c_str(), scene ? Ref<Resource>(packed) : Ref<Resource>(item)), OK) << f.path;
		ReportCapture capture;
		const Ref<Resource> back = ResourceLoader::load(f.path.c_str(), "", true);
		ASSERT_TRUE(back.is_valid()) << f.path;
		if (scene) {
			TreeHolder tree(Ref<PackedScene>(back)->instance());
			ASSERT_NE(tree.root, nullptr) << f.path;
			EXPECT_EQ(script_of(tree.root), project.ptr()) << f.path;
			Node *child_back = tree.root->get_node_or_null(NodePath("Child"));
			ASSERT_NE(child_back, nullptr) << f.path;
			EXPECT_EQ(script_of(child_back) != nullptr, f.trusted) << f.path;
		} else {
			const Ref<SceneTestItem> item_back = back;
			ASSERT_TRUE(item_back.is_valid()) << f.path;
			EXPECT_EQ(item_back->amount, 2) << f.path;
			EXPECT_EQ(script_of(item_back.ptr()), project.ptr()) << f.path;
			const Ref<SceneTestItem> inner_back = item_back->next;
			ASSERT_TRUE(inner_back.is_valid()) << f.path;
			EXPECT_EQ(inner_back->amount, 3) << f.path;
			EXPECT_EQ(script_of(inner_back.ptr()) != nullptr, f.trusted) << f.path;
		}
		EXPECT_EQ(capture.count(), f.trusted ? 0u : 1u) << f.path;
	}
}

// A file from outside may not give a script it carries a project path: set as a script it
// would pass for the project's own, and in the cache it would stand in for that file.
TEST_F(ResourceFormatTextTest, AScriptAFileCarriesTakesNoProjectPathFromOutside) {
	const auto script_of = [](const Object *p_object) {
		return Object::cast_to<Script>(static_cast<Object *>(p_object->get_script().get()));
	};
	TempDir outside;
	// In text, the path set as a property of the script.
	outside.write("claim.tres", "[zv_resource type=\"SceneTestItem\" load_steps=2 format=2]\n\n"
								"[sub_resource type=\"SceneTestScript\" id=1]\nresource_path = \"res://claimed.zv\"\n\n"
								"[resource]\nscript = SubResource( 1 )\namount = 2\n");
	// In binary, a bundled copy stored under the path: a script of the project's path that
	// no file of the project holds.
	{
		Ref<SceneTestScript> script;
		script.create_new();
		script->set_path("res://claimed.zv");
		Ref<SceneTestItem> item;
		item.create_new();
		item->amount = 2;
		item->set_script(RefPtr::share(script.ptr()));
		ASSERT_EQ(ResourceSaver::save((outside / "claim.res").c_str(), item, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
		ASSERT_EQ(ResourceSaver::save("res://claim.res", item, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	}
	ASSERT_FALSE(LoadedResourceCache::has("res://claimed.zv"));
	for (const char *name : { "claim.tres", "claim.res" }) {
		ReportCapture capture;
		const Ref<SceneTestItem> back = ResourceLoader::load((outside / name).c_str(), "", true);
		ASSERT_TRUE(back.is_valid()) << name;
		EXPECT_EQ(back->amount, 2) << name;
		EXPECT_EQ(script_of(back.ptr()), nullptr) << name;
		EXPECT_FALSE(LoadedResourceCache::has("res://claimed.zv")) << name;
		EXPECT_TRUE(capture.has_condition("Not setting the path of a script loaded from outside \"res://\": " + (outside / name) + "."))
				<< name;
	}
	// The same bundle inside the project keeps its script and its path.
	const Ref<SceneTestItem> inside = ResourceLoader::load("res://claim.res", "", true);
	ASSERT_TRUE(inside.is_valid());
	ASSERT_NE(script_of(inside.ptr()), nullptr);
	EXPECT_EQ(script_of(inside.ptr())->get_path(), "res://claimed.zv");
}

TEST_F(ResourceFormatTextTest, RenamingDependenciesRewritesOnlyTheReferences) {
	dir.mkdir("a");
	const std::string body = "[sub_resource type=\"SceneTestItem\" id=1]\namount = 1\n\n[resource]\nnext = ExtResource( 1 )\n";
	dir.write("a/user.tres", "[zv_resource type=\"SceneTestItem\" load_steps=3 format=1]\n\n"
							 "[ext_resource path=\"c.tres\" type=\"SceneTestItem\" id=1]\n"
							 "[ext_resource id=2 type=\"SceneTestItem\" path=\"user://keep.tres\"]\n\n" +
									 body);
	Map<String, String> renames;
	renames["res://a/c.tres"] = "res://a/d/c.tres";
	ASSERT_EQ(ResourceFormatLoaderText::singleton->rename_dependencies("res://a/user.tres", renames), OK);
	EXPECT_EQ(dir.read("a/user.tres"), "[zv_resource type=\"SceneTestItem\" load_steps=3 format=2]\n\n"
									   "[ext_resource path=\"d/c.tres\" type=\"SceneTestItem\" id=1]\n"
									   "[ext_resource path=\"user://keep.tres\" type=\"SceneTestItem\" id=2]\n\n" +
									   body);
	EXPECT_FALSE(dir.exists("a/user.tres.depren"));

	// Without references the file is left alone; a file that ends after them fails and
	// stays as it was.
	const std::string plain = "[zv_resource type=\"SceneTestItem\" format=2]\n\n[resource]\n";
	dir.write("plain.tres", plain);
	EXPECT_EQ(ResourceFormatLoaderText::singleton->rename_dependencies("res://plain.tres", renames), OK);
	EXPECT_EQ(dir.read("plain.tres"), plain);
	const std::string cut = "[zv_resource type=\"SceneTestItem\" format=2]\n\n[ext_resource path=\"c.tres\" type=\"SceneTestItem\" id=1]\n";
	dir.write("cut.tres", cut);
	ReportCapture capture;
	EXPECT_EQ(ResourceFormatLoaderText::singleton->rename_dependencies("res://cut.tres", renames), ERR_FILE_CORRUPT);
	EXPECT_EQ(dir.read("cut.tres"), cut);
	EXPECT_FALSE(dir.exists("cut.tres.depren"));
}

TEST_F(ResourceFormatTextTest, ATreeChangesToATextSceneAndItsPlaceholdersAndCopiesLoad) {
	dir.write("later.tscn", "[zv_scene format=2]\n\n[node name=\"Later\" type=\"SceneTestNode\"]\nratio = 2.0\n");
	dir.write("level.tscn", "[zv_scene format=2]\n\n[node name=\"Level\" type=\"SceneTestNode\"]\nvalue = 2\n\n"
							"[node name=\"Slot\" parent=\".\" instance_placeholder=\"res://later.tscn\"]\nvalue = 5\n\n"
							"[node name=\"Item\" type=\"Resource\" parent=\".\"]\n"
							"[node name=\"Ref\" type=\"SceneTestNode\" parent=\".\"]\nitem = Resource( \"res://later.tscn\" )\n");
	MessageQueue *queue = new_object<MessageQueue>();
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	ReportCapture capture;
	ASSERT_EQ(tree->change_scene("res://level.tscn"), OK);
	queue->flush();
	SceneTestNode *current = Object::cast_to<SceneTestNode>(tree->get_current_scene());
	ASSERT_NE(current, nullptr);
	EXPECT_EQ(current->value, 2);
	EXPECT_EQ(current->get_filename(), "res://level.tscn");
	// A Resource( ) value loads through the loader.
	SceneTestNode *ref = Object::cast_to<SceneTestNode>(current->get_node_or_null(NodePath("Ref")));
	ASSERT_NE(ref, nullptr);
	EXPECT_TRUE(Ref<PackedScene>(ref->item).is_valid());
	// A class that makes no node becomes a plain node.
	ASSERT_NE(current->get_node_or_null(NodePath("Item")), nullptr);
	EXPECT_EQ(current->get_node_or_null(NodePath("Item"))->get_class(), "Node");

	// A copy of an instanced scene is a new instance of its file.
	Node *copy = current->duplicate();
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->get_filename(), "res://level.tscn");
	EXPECT_NE(copy->get_node_or_null(NodePath("Slot")), nullptr);
	free_object(copy);

	// The placeholder loads its scene when asked, with the values stored on it.
	InstancePlaceholder *slot = Object::cast_to<InstancePlaceholder>(current->get_node_or_null(NodePath("Slot")));
	ASSERT_NE(slot, nullptr);
	Node *later = slot->create_instance(true);
	SceneTestNode *loaded = Object::cast_to<SceneTestNode>(later);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->get_name(), StringName("Slot"));
	EXPECT_EQ(loaded->value, 5);
	EXPECT_EQ(loaded->ratio, 2.0f);
	EXPECT_EQ(loaded->get_filename(), "res://later.tscn");
	EXPECT_EQ(current->get_node_or_null(NodePath("Slot")), loaded);

	tree->finish();
	free_object(tree);
	free_object(queue);
}

#ifdef ZARVO_SOURCE_DIR
TEST_F(ResourceFormatTextTest, TheSampleProjectsMainSceneLoadsInstancesAndSavesBackUnchanged) {
	// The root's script comes from the script language, which the scene library does
	// not hold: a stand-in loader gives the scene a bare script of the same path.
	ScopedScriptLoader script_loader;
	settings->set_resource_path(ZARVO_SOURCE_DIR "/examples/hello");
	const Ref<PackedScene> scene = ResourceLoader::load("res://main.tscn", "", true);
	ASSERT_TRUE(scene.is_valid());
	{
		TreeHolder tree(scene->instance());
		ASSERT_NE(tree.root, nullptr);
		EXPECT_TRUE(tree.root->is_in_group("game"));
		Node *greeter = tree.root->get_node_or_null(NodePath("Greeter"));
		ASSERT_NE(greeter, nullptr);
		EXPECT_EQ(greeter->get_filename(), "res://greeter.tscn");
		EXPECT_NE(tree.root->get_node_or_null(NodePath("Greeter/Delay")), nullptr);
		ResourcePreloader *assets = Object::cast_to<ResourcePreloader>(tree.root->get_node_or_null(NodePath("Assets")));
		ASSERT_NE(assets, nullptr);
		ASSERT_TRUE(assets->has_resource("greeting"));
		EXPECT_EQ(assets->get_resource("greeting")->get_name(), "greeting");
		Timer *clock = Object::cast_to<Timer>(tree.root->get_node_or_null(NodePath("Clock")));
		ASSERT_NE(clock, nullptr);
		EXPECT_TRUE(clock->is_one_shot());
		EXPECT_TRUE(clock->is_connected("timeout", tree.root, "print_tree_pretty"));
		const Script *script = Object::cast_to<Script>(static_cast<Object *>(tree.root->get_script().get()));
		ASSERT_NE(script, nullptr);
		EXPECT_EQ(script->get_path(), "res://game.zv");
	}
	// The file is what the writer makes of it.
	settings->set_resource_path(dir.path().c_str());
	ASSERT_EQ(ResourceFormatSaverText::singleton->save("res://main.tscn", scene), OK);
	TempDir source;
	FILE *f = fopen(ZARVO_SOURCE_DIR "/examples/hello/main.tscn", "rb");
	ASSERT_NE(f, nullptr);
	std::string original;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
		original.append(buf, n);
	}
	fclose(f);
	EXPECT_EQ(dir.read("main.tscn"), original);
}
#endif

TEST_F(ResourceFormatTextTest, AnOutOfRangeEnumFromAFileIsRefusedByItsSetter) {
	Ref<Resource> res;
	ASSERT_EQ(load_text("modes.tscn", "[zv_scene format=2]\n\n[node name=\"Root\" type=\"Node\"]\npause_mode = 123456\n", &res), OK);
	const Ref<PackedScene> scene = res;
	ASSERT_TRUE(scene.is_valid());
	ReportCapture capture;
	TreeHolder tree(scene->instance());
	ASSERT_NE(tree.root, nullptr);
	EXPECT_EQ(tree.root->get_pause_mode(), Node::PAUSE_MODE_INHERIT);
	EXPECT_TRUE(capture.has_condition("Index p_mode = 123456 is out of bounds (PAUSE_MODE_PROCESS + 1 = 3)."));
}

TEST_F(ResourceFormatTextTest, SaverFlagsBundleAndRenameSubResources) {
	Ref<SceneTestItem> main, ext, sub;
	main.create_new();
	ext.create_new();
	sub.create_new();
	ext->set_path("res://ext.tres");
	ext->amount = 4;
	sub->amount = 5;
	ext->next = sub;
	main->next = ext;

	// Bundled, the resource with a file of its own is written into this one.
	ASSERT_EQ(ResourceSaver::save("res://bundled.tres", main, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	const std::string bundled = dir.read("bundled.tres");
	EXPECT_EQ(bundled.find("[ext_resource"), std::string::npos) << bundled;
	EXPECT_NE(bundled.find("[sub_resource type=\"SceneTestItem\" id=2]\namount = 4\nnext = SubResource( 1 )\n"), std::string::npos) << bundled;

	// Under "res://" sub-resources take the paths they will have when the file loads.
	ASSERT_EQ(ResourceSaver::save("res://renamed.tres", main, ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS), OK);
	EXPECT_EQ(sub->get_path(), String());
	EXPECT_EQ(ext->get_path(), "res://ext.tres");
	ext->set_path("");
	ASSERT_EQ(ResourceSaver::save("res://renamed.tres", main, ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS), OK);
	EXPECT_EQ(sub->get_path(), "res://renamed.tres::1");
	EXPECT_EQ(ext->get_path(), "res://renamed.tres::2");
	sub->set_path("");
	ext->set_path("");
}

TEST_F(ResourceFormatTextTest, ParentPathsOfRunsOfSiblingsAndTheirReadBack) {
	// Parents change and come back in depth-first order; each node line names its own.
	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	SceneTestNode *a = add(root, "A", root);
	SceneTestNode *a1 = add(a, "A1", root);
	add(a1, "A1a", root);
	add(a1, "A1b", root);
	add(a, "A2", root);
	SceneTestNode *b = add(root, "B", root);
	add(b, "B1", root);
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);
	ASSERT_EQ(ResourceSaver::save("res://runs.tscn", scene), OK);
	const std::string text = dir.read("runs.tscn");
	std::string parents;
	for (size_t at = text.find("[node "); at != std::string::npos; at = text.find("[node ", at + 1)) {
		const std::string line = text.substr(at, text.find(']', at) - at);
		const size_t p = line.find(" parent=\"");
		parents += p == std::string::npos ? std::string("-") : line.substr(p + 9, line.find('"', p + 9) - p - 9);
		parents += " ";
	}
	EXPECT_EQ(parents, "- . A A/A1 A/A1 A . B ");

	const Ref<PackedScene> loaded = load("runs.tscn");
	ASSERT_TRUE(loaded.is_valid());
	const Ref<SceneState> state = loaded->get_state();
	const char *const expected[] = { "", ".", "./A", "./A/A1", "./A/A1", "./A", ".", "./B" };
	ASSERT_EQ(state->get_node_count(), 8);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(std::string(String(state->get_node_path(i, true)).utf8().get_data()), expected[i]) << i;
	}
	TreeHolder tree(loaded->instance());
	ASSERT_NE(tree.root, nullptr);
	EXPECT_NE(tree.root->get_node_or_null(NodePath("A/A1/A1b")), nullptr);
	EXPECT_NE(tree.root->get_node_or_null(NodePath("B/B1")), nullptr);
	ASSERT_EQ(ResourceSaver::save("res://runs_again.tscn", loaded), OK);
	EXPECT_EQ(dir.read("runs_again.tscn"), text);
}

TEST_F(ResourceFormatTextTest, TextOutsideAsciiIsWrittenAsUtf8) {
	// A node name outside ASCII: the file holds its UTF-8 bytes and reads back the same.
	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	SceneTestNode *child = add(root, "Child", root);
	child->set_name(String::utf8("Caf\xC3\xA9_\xE2\x82\xAC"));
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);
	ASSERT_EQ(ResourceSaver::save("res://utf8.tscn", scene), OK);
	const std::string text = dir.read("utf8.tscn");
	EXPECT_NE(text.find("[node name=\"Caf\xC3\xA9_\xE2\x82\xAC\" type=\"SceneTestNode\" parent=\".\"]"), std::string::npos) << text;
	const Ref<PackedScene> loaded = load("utf8.tscn");
	ASSERT_TRUE(loaded.is_valid());
	TreeHolder tree(loaded->instance());
	ASSERT_NE(tree.root, nullptr);
	ASSERT_EQ(tree.root->get_child_count(), 1);
	EXPECT_EQ(String(tree.root->get_child(0)->get_name()), String::utf8("Caf\xC3\xA9_\xE2\x82\xAC"));
}

namespace {

// Files of every kind of value, as the writer that built each value's text as a String of
// 32-bit characters first saved them; the UTF-8 writer must give the same bytes.
std::string text_save_fixture(const char *p_name) {
	FILE *f = fopen((std::string(ZARVO_SOURCE_DIR) + "/tests/scene/resources/text_save_fixtures/" + p_name).c_str(), "rb");
	std::string bytes;
	if (!f) {
		return bytes;
	}
	char block[4096];
	size_t n = 0;
	while ((n = fread(block, 1, sizeof(block), f)) > 0) {
		bytes.append(block, n);
	}
	fclose(f);
	return bytes;
}

// Texts that a String holds but that have no plain UTF-8 form: lone surrogates, code
// points beyond Unicode, the largest character.
String text_beyond_unicode() {
	String s = "lone ";
	s += CharType(0xD800);
	s += " pair ";
	s += CharType(0xD83D);
	s += CharType(0xDE00);
	s += " top ";
	s += CharType(0x10FFFF);
	s += " beyond ";
	s += CharType(0x110000);
	s += " largest ";
	s += CharType(0x7FFFFFFF);
	s += " control ";
	s += CharType(1);
	s += CharType(31);
	return s;
}

// Every kind of value, bytes of all 256 values, and reals of scattered bit patterns.
Array values_for_saving() {
	Array values;
	for (const Variant &v : value_samples::variant_samples()) {
		values.push_back(v);
	}
	values.push_back(text_beyond_unicode());
	values.push_back(NodePath(text_beyond_unicode()));
	PoolVector<String> strings;
	strings.push_back(text_beyond_unicode());
	values.push_back(strings);
	PoolVector<uint8_t> bytes;
	PoolVector<int> ints;
	PoolVector<float> reals;
	PoolVector<Vector3> points;
	uint32_t state = 12345;
	for (int i = 0; i < 500; i++) {
		state = state * 1664525u + 1013904223u;
		float f = 0.0f;
		memcpy(&f, &state, sizeof(f));
		reals.push_back(f);
		ints.push_back(int(state));
		if (i < 256) {
			bytes.push_back(uint8_t(i));
		}
		if (i % 3 == 0) {
			points.push_back(Vector3(f, float(i) * 0.1f, -float(i) / 7.0f));
		}
	}
	values.push_back(bytes);
	values.push_back(ints);
	values.push_back(reals);
	values.push_back(points);
	return values;
}

} // namespace

TEST_F(ResourceFormatTextTest, SavedFilesKeepTheBytesOfTheStringWriter) {
	// A resource holding every kind of value, a sub-resource among them.
	Ref<SceneTestItem> item;
	item.create_new();
	item->amount = -3;
	Ref<SceneTestItem> inner;
	inner.create_new();
	inner->amount = 5;
	item->next = inner;
	item->set_meta("values", values_for_saving());
	item->set_meta(text_beyond_unicode(), inner);
	ASSERT_EQ(ResourceSaver::save("res://values.tres", item), OK);
	const std::string values = dir.read("values.tres");
	EXPECT_EQ(values, text_save_fixture("values.tres"));

	// A scene: names outside ASCII, groups, an instanced scene, a placeholder, values on
	// nodes and connections with bound values.
	dir.write("sub.tscn", "[zv_scene format=2]\n\n[node name=\"Sub\" type=\"SceneTestNode\"]\nvalue = 8\n");
	const Ref<PackedScene> sub = load("sub.tscn");
	ASSERT_TRUE(sub.is_valid());
	sub->set_path("res://sub.tscn");
	SceneTestNode *root = new_node("Root");
	TreeHolder holder(root);
	SceneTestNode *a = add(root, "A", root);
	a->set_name(String::utf8("Caf\xC3\xA9 A"));
	a->value = 4;
	a->ratio = 0.1f;
	a->add_to_group("team", true);
	a->add_to_group(text_beyond_unicode(), true);
	a->set_meta("values", values_for_saving());
	a->item = inner;
	Node *sub_root = sub->instance();
	ASSERT_NE(sub_root, nullptr);
	a->add_child(sub_root);
	sub_root->set_owner(root);
	InstancePlaceholder *placeholder = new_object<InstancePlaceholder>();
	placeholder->post_initialize();
	placeholder->set_name("Later");
	placeholder->set_instance_path("res://sub.tscn");
	root->add_child(placeholder);
	placeholder->set_owner(root);
	Vector<Variant> binds;
	binds.push_back(Variant(values_for_saving()));
	binds.push_back(text_beyond_unicode());
	ASSERT_EQ(sub_root->connect("pinged", a, "on_ping", binds, Object::CONNECT_PERSIST), OK);
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);
	ASSERT_EQ(ResourceSaver::save("res://scene.tscn", scene), OK);
	const std::string scene_text = dir.read("scene.tscn");
	EXPECT_EQ(scene_text, text_save_fixture("scene.tscn"));

	// Both read back to what saves as the same bytes again.
	for (const std::string name : { "values.tres", "scene.tscn" }) {
		SCOPED_TRACE(name);
		dir.write("read_" + name, text_save_fixture(name.c_str()));
		const Ref<Resource> loaded = load(("read_" + name).c_str());
		ASSERT_TRUE(loaded.is_valid());
		ASSERT_EQ(ResourceSaver::save(String("res://resaved_") + name.c_str(), loaded), OK);
		EXPECT_EQ(dir.read("resaved_" + name), text_save_fixture(name.c_str()));
	}
}

// Node names are looked up through a small table of the names met lately; names that
// pick the same slot (same length and the same first, middle and last characters), met
// again and again in any order, each keep their own name.
TEST_F(ResourceFormatTextTest, NodeNamesThatShareASlotKeepTheirOwn) {
	std::string text = "[zv_scene format=2]\n\n[node name=\"Root\" type=\"Node\"]\n";
	std::vector<std::string> expected = { "Root" };
	for (int round = 0; round < 3; round++) {
		const std::string parent = "P" + std::to_string(round);
		text += "\n[node name=\"" + parent + "\" type=\"Node\" parent=\".\"]\n";
		expected.push_back(parent);
		for (int i = 0; i < 40; i++) {
			const int k = round == 1 ? 39 - i : i;
			// "nAqzz", "nBqzz", ...: only the second character differs.
			const std::string name = std::string("n") + char(k < 26 ? 'A' + k : 'a' + k - 26) + "qzz";
			text += "[node name=\"" + name + "\" type=\"Node\" parent=\"" + parent + "\"]\n";
			expected.push_back(name);
		}
	}
	Ref<Resource> res;
	ASSERT_EQ(load_text("slots.tscn", text, &res), OK);
	const Ref<PackedScene> scene = res;
	ASSERT_TRUE(scene.is_valid());
	const Ref<SceneState> state = scene->get_state();
	ASSERT_EQ(state->get_node_count(), int(expected.size()));
	for (int i = 0; i < state->get_node_count(); i++) {
		EXPECT_EQ(std_text(String(state->get_node_name(i))), expected[size_t(i)]) << i;
	}
}
