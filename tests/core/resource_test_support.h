/*
 * Supplies a resource whose fields are reachable both directly and through properties registered
 * with ClassDB, an object that records change notices, and a scoped capture of printed lines. The
 * registered names tie the property system to the setters and getters, while the public fields and
 * counters let a test look at the result without going through it. PrintCapture changes global
 * state for as long as it lives, so nested captures have to end in reverse order for the verbose
 * setting to come back right.
 */
#ifndef ZARVO_TESTS_RESOURCE_TEST_SUPPORT_H
#define ZARVO_TESTS_RESOURCE_TEST_SUPPORT_H

// Small resource classes and helpers shared by the resource, loader and saver tests.

#include <string>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/resource.h"
#include "core/ustring.h"

// A resource with one stored value of each kind that duplication treats differently, and
// one property that is never stored.
class ResourceTestItem : public Resource {
	ZARVO_CLASS(ResourceTestItem, Resource);

public:
	int value = 0;
	int transient = 0;
	Ref<Resource> sub;
	// Same type as sub; the two differ in the usage flags given at registration, where this one
	// gets the copy-on-duplicate flag.
	Ref<Resource> copied_sub;
	Array list;
	// Raised by path_changed_hook() and not registered as a property, so property-based code does
	// not see it.
	int path_changes = 0;

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_transient(int p_value) { transient = p_value; }
	int get_transient() const { return transient; }
	void set_sub(const Ref<Resource> &p_sub) { sub = p_sub; }
	Ref<Resource> get_sub() const { return sub; }
	void set_copied_sub(const Ref<Resource> &p_sub) { copied_sub = p_sub; }
	Ref<Resource> get_copied_sub() const { return copied_sub; }
	void set_list(const Array &p_list) { list = p_list; }
	Array get_list() const { return list; }

	void path_changed_hook() override { path_changes++; }

protected:
	// The properties name their setter and getter as strings, so each of those strings has to
	// match a method bound here.
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("set_value", &ResourceTestItem::set_value);
		ClassDB::bind_method("get_value", &ResourceTestItem::get_value);
		ClassDB::bind_method("set_transient", &ResourceTestItem::set_transient);
		ClassDB::bind_method("get_transient", &ResourceTestItem::get_transient);
		ClassDB::bind_method("set_sub", &ResourceTestItem::set_sub);
		ClassDB::bind_method("get_sub", &ResourceTestItem::get_sub);
		ClassDB::bind_method("set_copied_sub", &ResourceTestItem::set_copied_sub);
		ClassDB::bind_method("get_copied_sub", &ResourceTestItem::get_copied_sub);
		ClassDB::bind_method("set_list", &ResourceTestItem::set_list);
		ClassDB::bind_method("get_list", &ResourceTestItem::get_list);
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		// The usage given here replaces the default one, and that is what keeps the value out of
		// storage.
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "transient", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_EDITOR),
				"set_transient", "get_transient");
		ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "sub", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_sub",
				"get_sub");
		// The copy flag is added to the default usage; passing it alone would drop the default
		// flags.
		ClassDB::add_property(cls,
				PropertyInfo(Variant::OBJECT, "copied_sub", PROPERTY_HINT_RESOURCE_TYPE, "Resource",
						PROPERTY_USAGE_DEFAULT | Resource::PROPERTY_USAGE_COPY_ON_DUPLICATE),
				"set_copied_sub", "get_copied_sub");
		ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "list"), "set_list", "get_list");
	}
};

// An object that counts the change notices it is sent.
class ResourceTestOwner : public Object {
	ZARVO_CLASS(ResourceTestOwner, Object);

public:
	int changes = 0;
	// A counted reference: the resource reported last stays alive until the next notice or the end
	// of this object.
	Ref<Resource> last;

	void resource_changed(const Ref<Resource> &p_resource) {
		changes++;
		last = p_resource;
	}

protected:
	static void register_methods() { ClassDB::bind_method("resource_changed", &ResourceTestOwner::resource_changed); }
};

// Collects the plain output lines printed while it lives, with verbose output on or off.
class PrintCapture {
	// Registered by address, so it has to stay where it is until the destructor removes it; this
	// is why copying is deleted.
	PrintHandlerEntry entry;
	bool saved_verbose = false;

	// Static, as printfunc is a plain function pointer; the instance comes back through
	// p_userdata. Error lines are dropped.
	static void handler(void *p_userdata, const String &p_string, bool p_error) {
		if (!p_error) {
			static_cast<PrintCapture *>(p_userdata)->lines.push_back(p_string.utf8().get_data());
		}
	}

public:
	std::vector<std::string> lines;

	// Matches a whole line, not a part of one.
	bool has(const std::string &p_line) const {
		for (const std::string &line : lines) {
			if (line == p_line) {
				return true;
			}
		}
		return false;
	}

	explicit PrintCapture(bool p_verbose = true) {
		saved_verbose = OS::get_singleton()->is_stdout_verbose();
		OS::get_singleton()->set_stdout_verbose(p_verbose);
		entry.printfunc = &handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintCapture() {
		remove_print_handler(&entry);
		OS::get_singleton()->set_stdout_verbose(saved_verbose);
	}
	PrintCapture(const PrintCapture &) = delete;
	PrintCapture &operator=(const PrintCapture &) = delete;
};

// Registers the resource classes the tests create by name.
void register_resource_test_classes();

// The std::string copies the bytes before the temporary returned by utf8() ends with the
// statement.
inline std::string text_of(const String &p_string) {
	return p_string.utf8().get_data();
}

#endif // ZARVO_TESTS_RESOURCE_TEST_SUPPORT_H
