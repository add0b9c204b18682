#include "modules/zvnative/pluginscript/pluginscript_loader.h"

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "modules/zvnative/pluginscript/pluginscript_language.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"

#define LOADER_FILE "modules/zvnative/pluginscript/pluginscript_loader"

Ref<Resource> ResourceFormatLoaderPluginScript::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Ref<PluginScript> script(static_cast<PluginScript *>(_language->create_script()));
	const Error err = script->load_source_code(p_path);
	if (err != OK) {
		report_error("load", LOADER_FILE, __LINE__, "Condition \"err != OK\" is true. Returned: RES()");
		return Ref<Resource>();
	}
	script->set_path(p_original_path.empty() ? p_path : p_original_path);
	// A source the library rejects still loads, as a script that cannot be instanced;
	// the caller learns why.
	const Error reloaded = script->reload();
	if (r_error) {
		*r_error = reloaded;
	}
	return script;
}

void ResourceFormatLoaderPluginScript::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back(_language->get_extension());
}

bool ResourceFormatLoaderPluginScript::handles_type(const String &p_type) const {
	return p_type == "Script" || p_type == _language->get_type();
}

String ResourceFormatLoaderPluginScript::get_resource_type(const String &p_path) const {
	return p_path.get_extension().to_lower() == _language->get_extension() ? "PluginScript" : "";
}

Error ResourceFormatSaverPluginScript::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_flags;
	PluginScript *sqscr = Object::cast_to<PluginScript>(p_resource.ptr());
	if (!sqscr) {
		report_error("save", LOADER_FILE, __LINE__, "Condition \"sqscr.is_null()\" is true. Returned: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}
	const String source = sqscr->get_source_code();
	Error err = OK;
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (!file && err == OK) {
		err = ERR_FILE_CANT_OPEN;
	}
	if (err) {
		if (file) {
			free_object(file);
		}
		report_error("save", LOADER_FILE, __LINE__, "Condition \"err\" is true. Returned: err");
		return err;
	}
	file->store_string(source);
	const Error written = file->get_error();
	file->close();
	free_object(file);
	return written != OK && written != ERR_FILE_EOF ? ERR_CANT_CREATE : OK;
}

bool ResourceFormatSaverPluginScript::recognize(const Ref<Resource> &p_resource) const {
	return Object::cast_to<PluginScript>(p_resource.ptr()) != nullptr;
}

void ResourceFormatSaverPluginScript::get_recognized_extensions(const Ref<Resource> &p_resource,
		List<String> *p_extensions) const {
	if (recognize(p_resource)) {
		p_extensions->push_back(_language->get_extension());
	}
}
