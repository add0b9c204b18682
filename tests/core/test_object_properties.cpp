#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/class_db.h"
#include "core/object.h"
#include "tests/core/test_object_classes.h"
#include "tests/test_utils.h"

namespace {

TestDerived *new_derived() {
	return static_cast<TestDerived *>(ClassDB::instance("TestDerived"));
}

TestBase *new_base() {
	return static_cast<TestBase *>(ClassDB::instance("TestBase"));
}

std::vector<std::string> names_of(const List<PropertyInfo> &p_list) {
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next()) {
		names.push_back(e->get().name.utf8().get_data());
	}
	return names;
}

} // namespace

TEST(ObjectProperties, RegisteredAccessorsAndPseudoProperties) {
	TestBase *b = new_base();
	bool valid = false;
	b->set("value", 12, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(b->get_value(), 12);
	EXPECT_EQ(int(b->get("value", &valid)), 12);
	EXPECT_TRUE(valid);

	// Constants read as properties on any object of the class.
	EXPECT_EQ(int(b->get("BASE_CONST", &valid)), 7);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(b->get("NOTIFICATION_PREDELETE", &valid)), 1);
	EXPECT_TRUE(valid);
	b->set("BASE_CONST", 3, &valid);
	EXPECT_FALSE(valid);

	const Variant script = b->get("script", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(script.get_type(), Variant::NIL);

	const Variant missing = b->get("no_such_property", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(missing.get_type(), Variant::NIL);
	b->set("no_such_property", 1, &valid);
	EXPECT_FALSE(valid);
	free_object(b);
}

TEST(ObjectProperties, WritesAskParentsFirstReadsDerivedFirst) {
	TestDerived *d = new_derived();
	clear_object_trace();
	bool valid = false;
	d->set("shared_hook", 1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(object_trace(), (std::vector<std::string>{ "TestBase _set shared_hook" }));
	EXPECT_TRUE(String(d->get("shared_hook")) == "derived");

	clear_object_trace();
	d->set("derived_dyn", 1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(object_trace(), (std::vector<std::string>{ "TestDerived _set derived_dyn" }));
	// Inherited by a level without hooks of its own.
	TestLeaf *leaf = static_cast<TestLeaf *>(ClassDB::instance("TestLeaf"));
	EXPECT_EQ(int(leaf->get("dyn", &valid)), 1);
	EXPECT_TRUE(valid);
	free_object(leaf);
	free_object(d);
}

TEST(ObjectProperties, ScriptVariablesShadowNativeProperties) {
	TestBase *b = new_base();
	TestScriptInstance *instance = new_object<TestScriptInstance>();
	b->set_script_instance(instance);
	bool valid = false;
	b->set("value", 99, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(b->get_value(), 3) << "the native property is not reached";
	EXPECT_EQ(int(b->get("value")), 99);
	free_object(b);
}

TEST(ObjectProperties, MetaPseudoPropertyIsSharedOnReadCopiedOnWrite) {
	Object *o = new_object<Object>();
	o->set_meta("a", 1);

	Dictionary read = o->get("__meta__");
	read["b"] = 2;
	EXPECT_TRUE(o->has_meta("b")) << "the dictionary read is the object's own";

	Dictionary written;
	written["c"] = 3;
	bool valid = false;
	o->set("__meta__", written, &valid);
	EXPECT_TRUE(valid);
	written["d"] = 4;
	EXPECT_TRUE(o->has_meta("c"));
	EXPECT_FALSE(o->has_meta("d")) << "a written dictionary is copied";
	EXPECT_FALSE(o->has_meta("a"));

	o->set("__meta__", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(o->get_meta_list().size(), 0);
	free_object(o);
}

TEST(ObjectProperties, MetadataKeepsFirstInsertionOrder) {
	Object *o = new_object<Object>();
	o->set_meta("first", 1);
	o->set_meta("second", 2);
	o->set_meta("first", 3); // keeps its place
	o->set_meta("third", 4);
	Vector<String> names = o->get_meta_list();
	ASSERT_EQ(names.size(), 3);
	EXPECT_TRUE(names[0] == "first");
	EXPECT_TRUE(names[1] == "second");
	EXPECT_TRUE(names[2] == "third");
	EXPECT_EQ(int(o->get_meta("first")), 3);

	o->set_meta("second", Variant());
	EXPECT_FALSE(o->has_meta("second"));
	o->remove_meta("missing"); // nothing happens
	ReportCapture capture;
	EXPECT_EQ(o->get_meta("second").get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!metadata.has(p_name)\" is true. Returned: Variant()");
	EXPECT_EQ(capture.last().function, "get_meta");
	EXPECT_EQ(capture.last().file, "core/object");
	EXPECT_EQ(capture.last().line, 1067);
	free_object(o);
}

// An object that never had metadata keeps no block for it, yet reads exactly as one with
// an empty block: each reader below runs on a fresh object first, then on one whose
// metadata was filled and emptied again.
TEST(ObjectProperties, MetadataNeverSetReadsAsEmpty) {
	auto has_meta_entry = [](Object *p_object) {
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == "__meta__") {
				return true;
			}
		}
		return false;
	};
	for (bool emptied : { false, true }) {
		SCOPED_TRACE(emptied ? "filled then emptied" : "never set");
		Object *o = new_object<Object>();
		if (emptied) {
			o->set_meta("x", 1);
			o->remove_meta("x");
		}
		ReportCapture quiet;
		EXPECT_FALSE(o->has_meta("x"));
		EXPECT_EQ(o->get_meta_list().size(), 0);
		o->remove_meta("x");
		o->set_meta("x", Variant());
		EXPECT_FALSE(has_meta_entry(o));
		EXPECT_EQ(quiet.count(), 0u);

		ReportCapture capture;
		EXPECT_EQ(o->get_meta("x").get_type(), Variant::NIL);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!metadata.has(p_name)\" is true. Returned: Variant()");
		EXPECT_EQ(capture.last().function, "get_meta");
		EXPECT_EQ(capture.last().file, "core/object");
		EXPECT_EQ(capture.last().line, 1067);

		// The pseudo-property gives the object's own, empty dictionary: writing it is
		// writing the object's metadata.
		bool valid = false;
		Variant read = o->get("__meta__", &valid);
		EXPECT_TRUE(valid);
		ASSERT_EQ(read.get_type(), Variant::DICTIONARY);
		Dictionary shared = read;
		EXPECT_TRUE(shared.empty());
		EXPECT_FALSE(has_meta_entry(o));
		shared["y"] = 2;
		EXPECT_TRUE(o->has_meta("y"));
		EXPECT_EQ(int(o->get_meta("y")), 2);
		EXPECT_TRUE(has_meta_entry(o));
		free_object(o);
	}

	// Written whole on an object without metadata: copied in, as always.
	Object *o = new_object<Object>();
	Dictionary written;
	written["w"] = 3;
	o->set("__meta__", written);
	written["v"] = 4;
	EXPECT_TRUE(o->has_meta("w"));
	EXPECT_FALSE(o->has_meta("v"));
	free_object(o);
}

TEST(ObjectProperties, PropertyListOrder) {
	TestDerived *d = new_derived();
	List<PropertyInfo> list;
	d->get_property_list(&list);
	const std::vector<std::string> forward = { "TestBase", "value", "Items", "item_2", "label", "write_only", "read_only",
		"network_only", "unbound", "dyn", "TestDerived", "spot", "value", "derived_dyn", "script" };
	EXPECT_EQ(names_of(list), forward);
	EXPECT_EQ(list[0].usage, uint32_t(PROPERTY_USAGE_CATEGORY));
	EXPECT_EQ(list[2].usage, uint32_t(PROPERTY_USAGE_GROUP));
	EXPECT_TRUE(list[2].hint_string == "item_");
	EXPECT_TRUE(list[11].hint_string == "validated") << "each registered entry passes the object's validator";
	const PropertyInfo &script = list.back()->get();
	EXPECT_EQ(script.type, Variant::OBJECT);
	EXPECT_EQ(script.hint, PROPERTY_HINT_RESOURCE_TYPE);
	EXPECT_TRUE(script.class_name == "Script");

	// Reversed, with metadata and a script instance.
	d->set_meta("m", 1);
	d->set_script_instance(new_object<TestScriptInstance>());
	List<PropertyInfo> reversed;
	d->get_property_list(&reversed, true);
	const std::vector<std::string> backward = { "Script Variables", "script_var", "TestDerived", "spot", "value",
		"derived_dyn", "TestBase", "value", "Items", "item_2", "label", "write_only", "read_only", "network_only",
		"unbound", "dyn", "script", "__meta__" };
	EXPECT_EQ(names_of(reversed), backward);
	EXPECT_EQ(reversed.back()->get().usage, 1048581u);

	List<PropertyInfo> with_script;
	d->get_property_list(&with_script);
	const std::vector<std::string> names = names_of(with_script);
	ASSERT_GE(names.size(), 4u);
	EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
			(std::vector<std::string>{ "script", "__meta__", "Script Variables", "script_var" }));
	free_object(d);
}

TEST(ObjectProperties, ScriptsListNoScriptProperty) {
	Ref<TestScript> script;
	script.create_new();
	List<PropertyInfo> list;
	script->get_property_list(&list);
	for (const std::string &name : names_of(list)) {
		EXPECT_NE(name, "script");
	}
}

TEST(ObjectProperties, TranslatableStringsComeFromMarkedProperties) {
	TestBase *b = new_base();
	List<String> strings;
	b->collect_translatable_strings(&strings);
	ASSERT_EQ(strings.size(), 1);
	EXPECT_TRUE(strings[0] == "untranslated");
	b->set_label("");
	List<String> none;
	b->collect_translatable_strings(&none);
	EXPECT_EQ(none.size(), 0);
	free_object(b);
}

TEST(ObjectProperties, NestedAccessWritesTheWholeValueBack) {
	TestDerived *d = new_derived();
	d->set_position(Vector2(1, 2));
	Vector<StringName> path;
	path.push_back("spot");
	path.push_back("x");
	bool valid = false;
	d->set_indexed(path, 5.5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(d->get_position(), Vector2(5.5, 2));
	EXPECT_EQ(double(d->get_indexed(path, &valid)), 5.5);
	EXPECT_TRUE(valid);

	Vector<StringName> one;
	one.push_back("spot");
	EXPECT_EQ(Vector2(d->get_indexed(one, &valid)), Vector2(5.5, 2));
	EXPECT_TRUE(valid);

	struct Case {
		std::vector<const char *> names;
	};
	const Case failing[] = {
		{ {} },
		{ { "missing", "x" } },
		{ { "spot", "nope" } },
		{ { "spot", "x", "deeper" } },
	};
	for (const Case &c : failing) {
		Vector<StringName> names;
		for (const char *name : c.names) {
			names.push_back(name);
		}
		valid = true;
		d->set_indexed(names, 1, &valid);
		EXPECT_FALSE(valid) << c.names.size();
		valid = true;
		EXPECT_EQ(d->get_indexed(names, &valid).get_type(), Variant::NIL);
		EXPECT_FALSE(valid);
		EXPECT_EQ(d->get_position(), Vector2(5.5, 2)) << "a failed nested write changes nothing";
	}
	d->set_indexed(path, 7); // without a flag
	EXPECT_EQ(d->get_position().x, 7);
	free_object(d);
}

// Readers of "__meta__" on an object that never had metadata make its block; readers on
// several threads at once all get the one block the object keeps.
TEST(ObjectProperties, ConcurrentMetadataReadersShareOneBlock) {
	for (int round = 0; round < 200; round++) {
		Object *object = new_object<Object>();
		constexpr int THREADS = 4;
		Dictionary seen[THREADS];
		std::vector<std::thread> readers;
		for (int t = 0; t < THREADS; t++) {
			readers.emplace_back([object, &seen, t] { seen[t] = object->get("__meta__"); });
		}
		for (std::thread &reader : readers) {
			reader.join();
		}
		object->set_meta("key", 7);
		for (int t = 0; t < THREADS; t++) {
			ASSERT_TRUE(seen[t].has("key")) << "round " << round << ", reader " << t;
		}
		free_object(object);
	}
}
