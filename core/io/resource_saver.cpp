/*
 * Keeps an ordered table of format savers and picks from it when a resource is written to a path.
 * ResourceSaver::save walks the table from slot 0, asks a saver whether it takes the resource and
 * which extensions it lists, and hands over the write, going on to later slots after a failure.
 * ResourceFormatSaver's own methods forward to an attached script, so a saver can be written in
 * C++ by overriding them or in a script by supplying methods of the same names. Table order is
 * therefore priority, and adding or removing a saver keeps the slots packed.
 */
#include "core/io/resource_saver.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/pool_arrays.h"
#include "core/project_settings.h"
#include "core/script_language.h"

// Slots 0 to saver_count - 1 hold valid savers without gaps: adding refuses null and removing
// closes the hole. The loops below dereference slots unchecked and rely on this.
Ref<ResourceFormatSaver> ResourceSaver::saver[ResourceSaver::MAX_SAVERS];
int ResourceSaver::saver_count = 0;

// ---- ResourceFormatSaver ----

void ResourceFormatSaver::register_methods() {
	// The names declared here must stay the same as the strings given to _script_has and call
	// below, or a script's method would not be found.
	const StringName cls = get_class_static();
	ClassDB::add_virtual_method(cls, MethodSignature("save", PropertyInfo(Variant::STRING, "path"),
											  PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource"),
											  PropertyInfo(Variant::INT, "flags")));
	ClassDB::add_virtual_method(cls, MethodSignature(Variant::POOL_STRING_ARRAY, "get_recognized_extensions",
											  PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource")));
	ClassDB::add_virtual_method(cls, MethodSignature(Variant::BOOL, "recognize",
											  PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource")));
}

bool ResourceFormatSaver::_script_has(const StringName &p_method) const {
	// The first test guards the second: a saver without a script has no instance to ask.
	return get_script_instance() && get_script_instance()->has_method(p_method);
}

Error ResourceFormatSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	if (_script_has("save")) {
		// A full argument list: a null resource or flags of 0 are still arguments.
		const Variant path = p_path;
		const Variant resource = p_resource;
		const Variant flags = int64_t(p_flags);
		const Variant *args[3] = { &path, &resource, &flags };
		Variant::CallError error;
		return Error(int(get_script_instance()->call(StringName("save"), args, 3, error)));
	}
	// Reached when neither a derived class nor a script supplies a save. ResourceSaver::save
	// treats it like another failure and tries the next saver.
	return ERR_METHOD_NOT_FOUND;
}

bool ResourceFormatSaver::recognize(const Ref<Resource> &p_resource) const {
	if (_script_has("recognize")) {
		const Variant resource = p_resource;
		const Variant *args[1] = { &resource };
		Variant::CallError error;
		return get_script_instance()->call(StringName("recognize"), args, 1, error);
	}
	// Without an override or a script method a saver takes no resource, so ResourceSaver::save
	// passes it over.
	return false;
}

void ResourceFormatSaver::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	if (_script_has("get_recognized_extensions")) {
		const Variant resource = p_resource;
		const Variant *args[1] = { &resource };
		Variant::CallError error;
		PoolStringArray exts = get_script_instance()->call(StringName("get_recognized_extensions"), args, 1, error);
		PoolStringArray::Read r = exts.read();
		for (int i = 0; i < exts.size(); i++) {
			p_extensions->push_back(r[i]);
		}
	}
}

// ---- ResourceSaver ----

Error ResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

	const String extension = p_path.get_extension();
	Error err = ERR_FILE_UNRECOGNIZED;

	for (int i = 0; i < saver_count; i++) {
		if (!saver[i]->recognize(p_resource)) {
			continue;
		}

		// Made afresh for each saver, since get_recognized_extensions appends and an earlier
		// saver's extensions would otherwise count for this one.
		List<String> extensions;
		bool recognized = false;
		saver[i]->get_recognized_extensions(p_resource, &extensions);
		for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
			// Case is ignored: a listed "abc" matches a file ending in ".ABC".
			if (E->get().nocasecmp_to(extension) == 0) {
				recognized = true;
				break;
			}
		}
		if (!recognized) {
			continue;
		}

		// Read before set_path below replaces it, as this is the value put back after the attempt.
		const String old_path = p_resource->get_path();
		ProjectSettings *settings = ProjectSettings::get_singleton();
		const String local_path = settings ? settings->localize_path(p_path) : p_path;

		// Held for the attempt: a saver that drops the caller's last handle must not free
		// the resource under the path restore below.
		Ref<Resource> held = p_resource;
		const bool change_path = (p_flags & FLAG_CHANGE_PATH) != 0;
		if (change_path) {
			// The saver sees the resource under its target path while it writes, in localized
			// form, whereas the file path it receives is p_path as the caller gave it.
			held->set_path(local_path);
		}

		err = saver[i]->save(p_path, p_resource, p_flags);

		// Put back on success and failure alike: a failed save must not leave the
		// resource (and the cache) claiming a file that was never written.
		if (change_path) {
			held->set_path(old_path);
		}
		if (err == OK) {
			return OK;
		}
	}

	return err;
}

void ResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) {
	// Savers are asked without a recognize test first, so a saver has to judge the resource itself
	// when it lists extensions.
	for (int i = 0; i < saver_count; i++) {
		saver[i]->get_recognized_extensions(p_resource, p_extensions);
	}
}

void ResourceSaver::add_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver, bool p_at_front) {
	ERR_FAIL_COND(p_format_saver.is_null());
	// Must come before the shift, which writes to slot saver_count, one past the last used slot.
	ERR_FAIL_COND(saver_count >= MAX_SAVERS);

	if (p_at_front) {
		// Runs from the top down so that a slot is copied before it is overwritten: A, B becomes
		// A, B, B, then A, A, B, and the new saver X gives X, A, B.
		for (int i = saver_count; i > 0; i--) {
			saver[i] = saver[i - 1];
		}
		saver[0] = p_format_saver;
	} else {
		saver[saver_count] = p_format_saver;
	}
	saver_count++;
}

void ResourceSaver::remove_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver) {
	ERR_FAIL_COND(p_format_saver.is_null());

	int i = 0;
	for (; i < saver_count; i++) {
		if (saver[i] == p_format_saver) {
			break;
		}
	}
	ERR_FAIL_COND(i >= saver_count);

	// Closes the gap and keeps the order of the rest: removing A from A, B, C leaves B, C, C, and
	// the spare handle in the last slot is then dropped so that it holds no extra reference to C.
	for (; i < saver_count - 1; i++) {
		saver[i] = saver[i + 1];
	}
	saver[saver_count - 1].unref();
	saver_count--;
}

Ref<ResourceFormatSaver> ResourceSaver::get_saver(int p_index) {
	ERR_FAIL_INDEX_V(p_index, saver_count, Ref<ResourceFormatSaver>());
	return saver[p_index];
}

bool ResourceSaver::add_custom_resource_format_saver(const String &p_script_path) {
	// One script path gives at most one saver; savers without a script yield a null handle here
	// and are skipped.
	for (int i = 0; i < saver_count; i++) {
		Ref<Script> script = Ref<Script>::from_variant(Variant(saver[i]->get_script()));
		if (script.is_valid() && script->get_path() == p_script_path) {
			return false;
		}
	}

	Ref<Script> s;
	Object *obj = ResourceLoader::_instance_script_class(p_script_path, "ResourceFormatSaver", &s, FUNCTION_STR,
			__FILE__, __LINE__);
	if (!obj) {
		return false;
	}
	ResourceFormatSaver *format_saver = Object::cast_to<ResourceFormatSaver>(obj);
	if (!format_saver) {
		// No handle owns the object yet, so it has to be freed by hand on this way out.
		free_object(obj);
		return false;
	}
	// Takes ownership before the script is attached and the saver is passed on by handle.
	Ref<ResourceFormatSaver> handle(format_saver);
	format_saver->set_script(RefPtr::share(s.ptr()));
	add_resource_format_saver(handle);
	return true;
}

void ResourceSaver::add_script_class_savers() {
	List<StringName> classes;
	ScriptLanguageRegistry::get_global_class_list(&classes);
	for (List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		// The native base must be exactly this class. A repeated call adds no second copy, because
		// add_custom_resource_format_saver turns down a script path already in the table.
		if (ScriptLanguageRegistry::get_global_class_native_base(E->get()) == StringName("ResourceFormatSaver")) {
			add_custom_resource_format_saver(ScriptLanguageRegistry::get_global_class_path(E->get()));
		}
	}
}

void ResourceSaver::remove_script_class_savers() {
	// Collected first and removed afterwards, since removal shifts the slots. Removing slot 1
	// inside the first loop would move slot 2 into it, and the loop would step over that saver.
	List<Ref<ResourceFormatSaver>> scripted;
	for (int i = 0; i < saver_count; i++) {
		if (saver[i]->get_script_instance()) {
			scripted.push_back(saver[i]);
		}
	}
	for (List<Ref<ResourceFormatSaver>>::Element *E = scripted.front(); E; E = E->next()) {
		remove_resource_format_saver(E->get());
	}
}
