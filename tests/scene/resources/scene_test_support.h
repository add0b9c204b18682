#ifndef ZARVO_TESTS_SCENE_TEST_SUPPORT_H
#define ZARVO_TESTS_SCENE_TEST_SUPPORT_H

// A node class with stored properties and a signal, a small resource class, and a fixture
// that gives the tests a project directory with the binary format installed beside the
// text format that the scene types register.

#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/temp_dir.h"

class SceneTestNode : public Node {
	ZARVO_CLASS(SceneTestNode, Node);

public:
	int value = 0;
	float ratio = 1.0f;
	Ref<Resource> item;
	int pings = 0;

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_ratio(float p_ratio) { ratio = p_ratio; }
	float get_ratio() const { return ratio; }
	void set_item(const Ref<Resource> &p_item) { item = p_item; }
	Ref<Resource> get_item() const { return item; }
	void on_ping() { pings++; }

protected:
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("set_value", &SceneTestNode::set_value);
		ClassDB::bind_method("get_value", &SceneTestNode::get_value);
		ClassDB::bind_method("set_ratio", &SceneTestNode::set_ratio);
		ClassDB::bind_method("get_ratio", &SceneTestNode::get_ratio);
		ClassDB::bind_method("set_item", &SceneTestNode::set_item);
		ClassDB::bind_method("get_item", &SceneTestNode::get_item);
		ClassDB::bind_method("on_ping", &SceneTestNode::on_ping);
		ClassDB::add_signal(cls, MethodSignature("pinged"));
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ratio"), "set_ratio", "get_ratio");
		ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "item", PROPERTY_HINT_RESOURCE_TYPE, "Resource"),
				"set_item", "get_item");
	}
};

class SceneTestItem : public Resource {
	ZARVO_CLASS(SceneTestItem, Resource);

public:
	int amount = 0;
	Ref<Resource> next;

	void set_amount(int p_amount) { amount = p_amount; }
	int get_amount() const { return amount; }
	void set_next(const Ref<Resource> &p_next) { next = p_next; }
	Ref<Resource> get_next() const { return next; }

protected:
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("set_amount", &SceneTestItem::set_amount);
		ClassDB::bind_method("get_amount", &SceneTestItem::get_amount);
		ClassDB::bind_method("set_next", &SceneTestItem::set_next);
		ClassDB::bind_method("get_next", &SceneTestItem::get_next);
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "amount"), "set_amount", "get_amount");
		ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "next", PROPERTY_HINT_RESOURCE_TYPE, "Resource"),
				"set_next", "get_next");
	}
};

// A script file as scenes see it: the script language is not part of the scene library,
// so tests that load scene files naming scripts get this bare script in their place.
class SceneTestScript : public Script {
	ZARVO_CLASS(SceneTestScript, Script);

public:
	bool can_instance() const override { return false; }
};

// Loads any ".zv" file as a SceneTestScript.
class SceneTestScriptLoader : public ResourceFormatLoader {
	ZARVO_CLASS(SceneTestScriptLoader, ResourceFormatLoader);

public:
	Ref<Resource> load(const String &, const String &, Error *r_error) override {
		Ref<SceneTestScript> script;
		script.create_new();
		if (r_error) {
			*r_error = OK;
		}
		return script;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("zv"); }
	bool handles_type(const String &p_type) const override { return p_type == "Script" || p_type == "SceneTestScript"; }
	String get_resource_type(const String &p_path) const override { return p_path.get_extension() == "zv" ? "Script" : ""; }
};

// Registered once for the whole run, before the first test, so that no test sees the
// registry grow.
class SceneTestClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<SceneTestNode>();
		ClassDB::register_class<SceneTestItem>();
		ClassDB::register_class<SceneTestScript>();
		ClassDB::register_class<SceneTestScriptLoader>();
		// The tests empty the defaults as they end; their tables start empty as well.
		ClassDB::cleanup_defaults();
	}
};

// A project directory as "res://", with the binary loader and saver installed after the
// text ones.
class SceneFormatFixture : public ::testing::Test {
protected:
	TempDir dir;
	ProjectSettings *settings = nullptr;
	Ref<ResourceFormatLoaderBinary> binary_loader;
	Ref<ResourceFormatSaverBinary> binary_saver;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
		binary_loader.create_new();
		binary_saver.create_new();
		ResourceLoader::add_resource_format_loader(binary_loader);
		ResourceSaver::add_resource_format_saver(binary_saver);
	}

	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(binary_loader);
		ResourceSaver::remove_resource_format_saver(binary_saver);
		binary_loader.unref();
		binary_saver.unref();
		ClassDB::cleanup_defaults();
		free_object(settings);
	}

	static SceneTestNode *new_node(const char *p_name) {
		SceneTestNode *n = new_object<SceneTestNode>();
		n->post_initialize();
		n->set_name(p_name);
		return n;
	}

	// Adds p_child under p_parent, owned by p_owner.
	static SceneTestNode *add(Node *p_parent, const char *p_name, Node *p_owner) {
		SceneTestNode *n = new_node(p_name);
		p_parent->add_child(n);
		n->set_owner(p_owner);
		return n;
	}
};

inline std::string std_text(const String &p_string) {
	return p_string.utf8().get_data();
}

#endif // ZARVO_TESTS_SCENE_TEST_SUPPORT_H
