#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "scene/main/instance_placeholder.h"
#include "tests/test_utils.h"

namespace {

class InstancePlaceholderEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Node>();
		ClassDB::register_virtual_class<InstancePlaceholder>();
		ClassDB::register_class<PackedScene>();
	}
	// Clearing the registry twice is harmless, so every scene test file may do it.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

const ::testing::Environment *const instance_placeholder_environment =
		::testing::AddGlobalTestEnvironment(new InstancePlaceholderEnvironment);

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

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
		if (info.usage == PROPERTY_USAGE_CATEGORY) {
			in_category = info.name == "InstancePlaceholder";
			continue;
		}
		// The object model's own "script" entry follows the class levels.
		if (in_category && info.name != "script") {
			EXPECT_EQ(info.usage, uint32_t(PROPERTY_USAGE_STORAGE)) << text(info.name);
			EXPECT_EQ(info.hint, PROPERTY_HINT_NONE) << text(info.name);
			entries.push_back(text(info.name) + ":" + text(Variant::get_type_name(info.type)));
		}
	}
	return entries;
}

TEST(InstancePlaceholderValues, ALaterWriteReplacesTheStoredValue) {
	InstancePlaceholder *placeholder = make_placeholder();
	placeholder->set("visible", false);
	placeholder->set("position", 3);
	placeholder->set("visible", true);

	bool valid = false;
	EXPECT_EQ(placeholder->get("visible", &valid), Variant(true)) << "reads see the value set last";
	EXPECT_TRUE(valid);
	EXPECT_EQ(placeholder->get("position"), Variant(3));

	Dictionary values = placeholder->get_stored_values();
	EXPECT_EQ(values.size(), 2);
	EXPECT_EQ(values["visible"], Variant(true));
	EXPECT_EQ(values["position"], Variant(3));

	// One entry per name, in the order names were first set.
	Dictionary ordered = placeholder->get_stored_values(true);
	ASSERT_TRUE(ordered.has(".order"));
	const PoolStringArray order = ordered[".order"];
	ASSERT_EQ(order.size(), 2);
	EXPECT_EQ(text(order[0]), "visible");
	EXPECT_EQ(text(order[1]), "position");
	EXPECT_EQ(stored_entries(placeholder), (std::vector<std::string>{ "visible:bool", "position:int" }));

	// The saved list carries the type of the value now held.
	placeholder->set("position", "far");
	EXPECT_EQ(stored_entries(placeholder), (std::vector<std::string>{ "visible:bool", "position:String" }));
	free_object(placeholder);
}

TEST(InstancePlaceholderValues, UnknownNamesReadAsAbsentWithoutAReport) {
	InstancePlaceholder *placeholder = make_placeholder();
	ReportCapture capture;
	bool valid = true;
	EXPECT_EQ(placeholder->get("missing", &valid), Variant());
	EXPECT_FALSE(valid);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(placeholder->get_stored_values().empty());
	Dictionary ordered = placeholder->get_stored_values(true);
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
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "create_instance");
	EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: nullptr");
	placeholder->replace_by_instance();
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
		int defaults;
	};
	for (const Expected &x : { Expected{ "get_stored_values", 1 }, Expected{ "create_instance", 2 },
				 Expected{ "replace_by_instance", 1 }, Expected{ "get_instance_path", 0 } }) {
		MethodBind *bind = ClassDB::get_method("InstancePlaceholder", x.name);
		ASSERT_NE(bind, nullptr) << x.name;
		EXPECT_EQ(bind->get_default_argument_count(), x.defaults) << x.name;
	}
	MethodBind *create = ClassDB::get_method("InstancePlaceholder", "create_instance");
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

} // namespace
