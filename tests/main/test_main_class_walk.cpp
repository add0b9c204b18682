// Every class the registry holds after a whole start-up (core, servers, scene and modules),
// made by name where it can be: its class and parent chain checked, every listed property
// read and compared with the registry's default, its methods and signals listed, then
// freed, with the count of live engine blocks back where it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/engine.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/reference.h"
#include "main/main.h"
#include "tests/core/os/temp_dir.h"
#include "tests/main/one_node_project.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

void free_made(Object *p_object) {
	if (Reference *r = Object::cast_to<Reference>(p_object)) {
		r->init_ref();
		if (!r->unreference()) {
			return; // Someone else holds it still.
		}
	}
	free_object(p_object);
}

// ---- The walk over every class ----

// Values a new object holds compare with the registry's defaults, containers by their
// contents; objects a constructor makes of its own (a sub-resource, a child node) are new
// each time and compare by class.
bool same_default(const Variant &p_value, const Variant &p_default) {
	if (p_value.get_type() != p_default.get_type()) {
		return false;
	}
	switch (p_value.get_type()) {
		case Variant::OBJECT: {
			const Object *a = p_value;
			const Object *b = p_default;
			return (a == nullptr) == (b == nullptr) && (!a || a->get_class() == b->get_class());
		}
		case Variant::ARRAY: {
			const Array a = p_value;
			const Array b = p_default;
			if (a.size() != b.size()) {
				return false;
			}
			for (int i = 0; i < a.size(); i++) {
				if (!same_default(a[i], b[i])) {
					return false;
				}
			}
			return true;
		}
		case Variant::DICTIONARY: {
			Dictionary a = p_value;
			Dictionary b = p_default;
			if (a.size() != b.size()) {
				return false;
			}
			const Array keys = a.keys();
			for (int i = 0; i < keys.size(); i++) {
				if (!b.has(keys[i]) || !same_default(a[keys[i]], b[keys[i]])) {
					return false;
				}
			}
			return true;
		}
		default:
			return p_value == p_default;
	}
}

// Values that are not defaults by nature: those of a class the engine runs one live object
// of (the registry samples none of these), a generator seeded afresh for each object, the
// script-facing platform object, which shows the live window, and the code a visual
// shader generates from its graph, whose registered default is the empty text.
bool varies_by_nature(const StringName &p_class, const std::string &p_property) {
	const std::string name = text(p_class);
	return Engine::get_singleton()->has_singleton(p_class) || name == "_OS" ||
			(name == "RandomNumberGenerator" && (p_property == "seed" || p_property == "state")) ||
			(name == "VisualShader" && p_property == "code");
}

// One object of the class made by name, introspected and freed; faults are added to r_faults.
void walk_class(const StringName &p_class, std::vector<std::string> &r_faults) {
	const std::string name = text(p_class);
	Object *o = ClassDB::instance(p_class);
	if (!o) {
		r_faults.push_back(name + ": not made");
		return;
	}
	// A class a module creates through its own factory may give its implementation.
	if (!ClassDB::is_parent_class(o->get_class_name(), p_class)) {
		r_faults.push_back(name + ": made as " + text(o->get_class()));
	}
	for (StringName c = p_class; c != StringName(); c = ClassDB::get_parent_class_quiet(c)) {
		if (!o->is_class(String(c))) {
			r_faults.push_back(name + ": not a " + text(c));
		}
	}
	List<PropertyInfo> props;
	ClassDB::get_property_list(p_class, &props, false, o);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (p.usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY)) {
			continue;
		}
		bool valid = false;
		const Variant value = o->get(p.name, &valid);
		if (!valid) {
			r_faults.push_back(name + "." + text(p.name) + ": not readable");
			continue;
		}
		// Only what a file stores has a default: the rest is state (a name, a transform).
		if (!(p.usage & PROPERTY_USAGE_STORAGE) || varies_by_nature(p_class, text(p.name))) {
			continue;
		}
		const Variant def = ClassDB::get_property_default_value(p_class, p.name);
		if (!same_default(value, def)) {
			r_faults.push_back(name + "." + text(p.name) + ": " + text(value.operator String()) + " against the default " + text(def.operator String()));
		}
	}
	List<MethodSignature> methods;
	ClassDB::get_method_list(p_class, &methods);
	List<MethodSignature> signals;
	ClassDB::get_signal_list(p_class, &signals);
	if (methods.empty()) {
		r_faults.push_back(name + ": no methods");
	}
	free_made(o);
}

// In a child process: the start-up brings up the engine core, which this program already
// holds.
void walk_every_class() {
	TempDir dir;
	write_one_node_project(dir);
	PoolAllocationTable::cleanup();
	ReportCapture capture;
	std::vector<std::string> options = { "--path", dir.path(), "--quiet" };
	std::vector<char *> argv;
	for (std::string &option : options) {
		argv.push_back(&option[0]);
	}
	argv.push_back(nullptr);
	if (Main::setup("zarvo", int(options.size()), argv.data()) != OK) {
		fprintf(stderr, "no start-up\n");
		_exit(1);
	}
	std::vector<std::string> faults;
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	int walked = 0;
	for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		const StringName &c = E->get();
		if (!ClassDB::can_instance(c)) {
			const ClassDB::ClassRecord *record = ClassDB::get_class_record(c);
			// Creatable but disabled: the editor's root motion view only.
			if (record && record->creation_func && text(c) != "RootMotionView") {
				faults.push_back(text(c) + ": creatable yet refused");
			}
			continue;
		}
		// Once to fill what is made on first use (defaults, names, classes), then counted.
		walk_class(c, faults);
		const uint64_t before = Memory::get_live_blocks();
		std::vector<std::string> again;
		walk_class(c, again);
		const uint64_t after = Memory::get_live_blocks();
		if (after != before) {
			faults.push_back(text(c) + ": " + std::to_string(int64_t(after - before)) + " blocks left");
		}
		walked++;
	}
	Main::cleanup();
	for (const std::string &f : faults) {
		fprintf(stderr, "%s\n", f.c_str());
	}
	fprintf(stderr, "%d classes walked\n%s\n", walked, faults.empty() && walked >= 300 ? "walk clean" : "walk found faults");
	fflush(stderr);
	_exit(faults.empty() ? 0 : 1);
}

TEST(ClassWalkDeathTest, EveryClassIsMadeIntrospectedAndFreedByName) {
	EXPECT_EXIT(walk_every_class(), ::testing::ExitedWithCode(0), "walk clean");
}

} // namespace
