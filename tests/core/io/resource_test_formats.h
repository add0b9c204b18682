#ifndef ZARVO_TESTS_RESOURCE_TEST_FORMATS_H
#define ZARVO_TESTS_RESOURCE_TEST_FORMATS_H

// A tiny text format for the loader and saver tests: lines "value=N" and "dep=PATH" (a
// resource loaded while this one loads). The loader reads files through FileAccess, so
// "res://" paths come from the project directory the test sets up.

#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"
#include "core/script_language.h"
#include "tests/core/resource_test_support.h"

class ResourceFormatLoaderTestText : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderTestText, ResourceFormatLoader);

public:
	String extension = "tst";
	String tag = "A";
	// Fails every load with this error when set.
	Error fail_with = OK;
	int loads = 0;
	String last_path;
	String last_original_path;
	Error last_dependency_error = OK;

	Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
		loads++;
		last_path = p_path;
		last_original_path = p_original_path;
		if (fail_with != OK) {
			if (r_error) {
				*r_error = fail_with;
			}
			return Ref<Resource>();
		}
		Error err;
		FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
		if (!f) {
			if (r_error) {
				*r_error = err;
			}
			return Ref<Resource>();
		}
		Ref<ResourceTestItem> item;
		item.create_new();
		while (!f->eof_reached()) {
			const String line = f->get_line();
			if (line.begins_with("value=")) {
				item->value = line.substr(6).to_int();
			} else if (line.begins_with("dep=")) {
				item->sub = ResourceLoader::load(line.substr(4), String(), false, &last_dependency_error);
			}
		}
		free_object(f);
		if (r_error) {
			*r_error = OK;
		}
		return item;
	}

	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back(extension); }
	bool handles_type(const String &p_type) const override { return p_type == "ResourceTestItem" || p_type == "Resource"; }
	String get_resource_type(const String &p_path) const override {
		return p_path.get_extension().nocasecmp_to(extension) == 0 ? "ResourceTestItem" : "";
	}
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) override {
		(void)p_add_types;
		p_dependencies->push_back(tag + ":" + p_path);
	}
};

// Writes the same format; can be told to fail, and records the path the resource had
// while it was being saved.
class ResourceFormatSaverTestText : public ResourceFormatSaver {
	ZARVO_CLASS(ResourceFormatSaverTestText, ResourceFormatSaver);

public:
	String extension = "tst";
	Error fail_with = OK;
	bool recognizes = true;
	int saves = 0;
	String saved_to;
	String path_while_saving;
	uint32_t flags_seen = 0;

	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) override {
		saves++;
		saved_to = p_path;
		path_while_saving = p_resource->get_path();
		flags_seen = p_flags;
		if (fail_with != OK) {
			return fail_with;
		}
		Ref<ResourceTestItem> item = p_resource;
		Error err;
		FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE, &err);
		if (!f) {
			return err;
		}
		f->store_line("value=" + String(Variant(item.is_valid() ? item->value : 0)));
		free_object(f);
		return OK;
	}
	bool recognize(const Ref<Resource> &p_resource) const override { return recognizes && p_resource.is_valid(); }
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override {
		(void)p_resource;
		p_extensions->push_back(extension);
	}
};

// A script instance that answers a fixed set of methods with fixed values.
class FixedAnswerInstance : public ScriptInstance {
public:
	Dictionary answers;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override { return answers.has(String(p_method)); }
	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		return answers.get(String(p_method), Variant());
	}
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

// What the test loaders of script files make of p_path: a script of class S, whose base
// type a file reading "base=TYPE" names; null with ERR_FILE_NOT_FOUND for a missing file.
template <class S>
Ref<Resource> load_test_script(const String &p_path, Error *r_error) {
	if (!FileAccess::exists(p_path)) {
		if (r_error) {
			*r_error = ERR_FILE_NOT_FOUND;
		}
		return Ref<Resource>();
	}
	Ref<S> script;
	script.create_new();
	Vector<uint8_t> bytes = FileAccess::get_file_as_array(p_path);
	String text;
	text.parse_utf8(reinterpret_cast<const char *>(bytes.ptr()), bytes.size());
	if (text.begins_with("base=")) {
		script->base_type = StringName(text.substr(5).strip_edges());
	}
	if (r_error) {
		*r_error = OK;
	}
	return script;
}

#endif // ZARVO_TESTS_RESOURCE_TEST_FORMATS_H
