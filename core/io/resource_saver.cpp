#include "core/io/resource_saver.h"

// Interim bodies: no saver is consulted yet, so every save is unrecognised.

Ref<ResourceFormatSaver> ResourceSaver::saver[ResourceSaver::MAX_SAVERS];
int ResourceSaver::saver_count = 0;

void ResourceFormatSaver::register_methods() {
}

bool ResourceFormatSaver::_script_has(const StringName &p_method) const {
	(void)p_method;
	return false;
}

Error ResourceFormatSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_path;
	(void)p_resource;
	(void)p_flags;
	return ERR_METHOD_NOT_FOUND;
}

bool ResourceFormatSaver::recognize(const Ref<Resource> &p_resource) const {
	(void)p_resource;
	return false;
}

void ResourceFormatSaver::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	(void)p_resource;
	(void)p_extensions;
}

Error ResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_path;
	(void)p_resource;
	(void)p_flags;
	return ERR_FILE_UNRECOGNIZED;
}

void ResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) {
	(void)p_resource;
	(void)p_extensions;
}

void ResourceSaver::add_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver, bool p_at_front) {
	(void)p_format_saver;
	(void)p_at_front;
}

void ResourceSaver::remove_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver) {
	(void)p_format_saver;
}

bool ResourceSaver::add_custom_resource_format_saver(const String &p_script_path) {
	(void)p_script_path;
	return false;
}

void ResourceSaver::add_script_class_savers() {
}

void ResourceSaver::remove_script_class_savers() {
}
