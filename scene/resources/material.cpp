#include "scene/resources/material.h"

#include <algorithm>
#include <vector>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/set.h"
#include "servers/visual_server.h"

namespace {

VisualServer *server() {
	return VisualServer::get_singleton();
}

} // namespace

// ---- Material ----

void Material::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_next_pass", &Material::set_next_pass);
	ClassDB::bind_method("get_next_pass", &Material::get_next_pass);
	ClassDB::bind_method("set_render_priority", &Material::set_render_priority);
	ClassDB::bind_method("get_render_priority", &Material::get_render_priority);

	const String priority_range = String::from_int64(RENDER_PRIORITY_MIN) + "," + String::from_int64(RENDER_PRIORITY_MAX) + ",1";
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "render_priority", PROPERTY_HINT_RANGE, priority_range),
			"set_render_priority", "get_render_priority");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "next_pass", PROPERTY_HINT_RESOURCE_TYPE, "Material"),
			"set_next_pass", "get_next_pass");

	ClassDB::bind_integer_constant(cls, StringName(), "RENDER_PRIORITY_MAX", RENDER_PRIORITY_MAX);
	ClassDB::bind_integer_constant(cls, StringName(), "RENDER_PRIORITY_MIN", RENDER_PRIORITY_MIN);
}

void Material::register_base_extension() {
	ClassDB::register_resource_extension(StringName("material"), StringName("Material"));
}

void Material::set_next_pass(const Ref<Material> &p_pass) {
	// The whole chain is checked before anything changes: a loop of passes would make
	// the server chain a material after itself.
	for (Ref<Material> pass_child = p_pass; pass_child.is_valid(); pass_child = pass_child->next_pass) {
		ERR_FAIL_COND(pass_child == this);
	}
	if (next_pass == p_pass) {
		return;
	}
	next_pass = p_pass;
	if (server()) {
		server()->material_set_next_pass(material_rid, p_pass.is_valid() ? p_pass->get_rid() : RID());
	}
}

void Material::set_render_priority(int p_priority) {
	ERR_FAIL_COND(p_priority < RENDER_PRIORITY_MIN);
	ERR_FAIL_COND(p_priority > RENDER_PRIORITY_MAX);
	render_priority = p_priority;
	if (server()) {
		server()->material_set_render_priority(material_rid, p_priority);
	}
}

void Material::validate_property(PropertyInfo &p_property) const {
	if (!can_do_next_pass() && p_property.name == "next_pass") {
		p_property.usage = 0;
	}
}

Material::Material() {
	if (server()) {
		material_rid = server()->material_create();
	}
}

Material::~Material() {
	if (server() && material_rid.is_valid()) {
		server()->free(material_rid);
	}
}

// ---- ShaderMaterial ----

namespace {

const char *const SHADER_PARAM_PREFIX = "shader_param/";
const int SHADER_PARAM_PREFIX_LEN = 13;
const char *const PARAM_PREFIX = "param/";
const int PARAM_PREFIX_LEN = 6;

} // namespace

void ShaderMaterial::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_shader", &ShaderMaterial::set_shader);
	ClassDB::bind_method("get_shader", &ShaderMaterial::get_shader);
	ClassDB::bind_method("set_shader_param", &ShaderMaterial::set_shader_param);
	ClassDB::bind_method("get_shader_param", &ShaderMaterial::get_shader_param);
	ClassDB::bind_method("_shader_changed", &ShaderMaterial::_shader_changed);
	ClassDB::bind_method("property_can_revert", &ShaderMaterial::property_can_revert);
	ClassDB::bind_method("property_get_revert", &ShaderMaterial::property_get_revert);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shader", PROPERTY_HINT_RESOURCE_TYPE, "Shader"),
			"set_shader", "get_shader");
}

StringName ShaderMaterial::_map_property(const StringName &p_name) const {
	if (shader.is_null()) {
		return StringName();
	}
	StringName param = shader->param_for_property(p_name);
	if (!param.empty()) {
		return param;
	}
	// Names the shader does not (or not yet) list: the stored forms of parameters.
	const String name = p_name;
	if (name.begins_with(PARAM_PREFIX)) {
		param = name.substr(PARAM_PREFIX_LEN, name.length() - PARAM_PREFIX_LEN);
	}
	if (name.begins_with(SHADER_PARAM_PREFIX)) {
		// The prefix is the first occurrence of itself.
		param = name.substr(SHADER_PARAM_PREFIX_LEN, name.length() - SHADER_PARAM_PREFIX_LEN);
	}
	return param;
}

void ShaderMaterial::_keep_param(const StringName &p_param, const Variant &p_value) {
	// Writing null gives the parameter back to the shader's default.
	if (p_value.get_type() == Variant::NIL) {
		param_values.erase(p_param);
	} else {
		param_values[p_param] = p_value;
	}
}

Variant ShaderMaterial::_read_param(const StringName &p_param) const {
	if (server()) {
		const Variant value = server()->material_get_param(get_rid(), p_param);
		if (value.get_type() != Variant::NIL) {
			return value;
		}
	}
	const Map<StringName, Variant>::Element *e = param_values.find(p_param);
	return e ? e->get() : Variant();
}

bool ShaderMaterial::_set(const StringName &p_name, const Variant &p_value) {
	const StringName param = _map_property(p_name);
	if (param.empty()) {
		return false;
	}
	set_shader_param(param, p_value);
	return true;
}

bool ShaderMaterial::_get(const StringName &p_name, Variant &r_ret) const {
	const StringName param = _map_property(p_name);
	if (param.empty()) {
		return false;
	}
	r_ret = _read_param(param);
	return true;
}

void ShaderMaterial::_get_property_list(List<PropertyInfo> *p_list) const {
	if (shader.is_null()) {
		return;
	}
	List<PropertyInfo> params;
	shader->get_param_list(&params);
	Set<StringName> listed;
	for (const List<PropertyInfo>::Element *e = params.front(); e; e = e->next()) {
		p_list->push_back(e->get());
		listed.insert(StringName(e->get().name));
	}

	// Values the shader does not list are still stored, so that loading and saving a
	// material keeps them; by name, so that the stored order does not depend on where
	// the names happen to live.
	std::vector<String> kept;
	for (const Map<StringName, Variant>::Element *e = param_values.front(); e; e = e->next()) {
		const String name = SHADER_PARAM_PREFIX + String(e->key());
		if (!listed.has(StringName(name))) {
			kept.push_back(name);
		}
	}
	std::sort(kept.begin(), kept.end(), [](const String &a, const String &b) { return a < b; });
	for (const String &name : kept) {
		const StringName param = name.substr(SHADER_PARAM_PREFIX_LEN, name.length() - SHADER_PARAM_PREFIX_LEN);
		p_list->push_back(PropertyInfo(param_values.find(param)->get().get_type(), name, PROPERTY_HINT_NONE, "",
				PROPERTY_USAGE_STORAGE));
	}
}

void ShaderMaterial::set_shader(const Ref<Shader> &p_shader) {
	shader = p_shader;
	// Sent every time, also for the shader already set: the server may have replaced its
	// program since.
	if (server()) {
		server()->material_set_shader(get_rid(), shader.is_valid() ? shader->get_rid() : RID());
	}
	emit_changed();
}

void ShaderMaterial::set_shader_param(const StringName &p_param, const Variant &p_value) {
	if (server()) {
		server()->material_set_param(get_rid(), p_param, p_value);
	}
	_keep_param(p_param, p_value);
}

Variant ShaderMaterial::get_shader_param(const StringName &p_param) const {
	return _read_param(p_param);
}

bool ShaderMaterial::property_can_revert(const String &p_name) {
	if (shader.is_null()) {
		return false;
	}
	const StringName param = shader->param_for_property(p_name);
	if (param.empty() || !server()) {
		return false;
	}
	const Variant default_value = server()->material_get_param_default(get_rid(), param);
	Variant current;
	_get(p_name, current);
	if (default_value.get_type() == Variant::NIL) {
		return false;
	}
	if (default_value.get_type() != current.get_type()) {
		return true;
	}
	return default_value != current;
}

Variant ShaderMaterial::property_get_revert(const String &p_name) {
	if (shader.is_null() || !server()) {
		return Variant();
	}
	const StringName param = shader->param_for_property(p_name);
	return !param.empty() ? server()->material_get_param_default(get_rid(), param) : Variant();
}

void ShaderMaterial::list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	const String function = p_function;
	if ((function != "get_shader_param" && function != "set_shader_param") || p_idx != 0 || shader.is_null()) {
		return;
	}
	List<PropertyInfo> params;
	shader->get_param_list(&params);
	const String quote = String::chr('"');
	for (const List<PropertyInfo>::Element *e = params.front(); e; e = e->next()) {
		r_options->push_back(quote + e->get().name.replace_once(SHADER_PARAM_PREFIX, "") + quote);
	}
}

bool ShaderMaterial::can_do_next_pass() const {
	return shader.is_valid() && shader->get_mode() == Shader::MODE_SPATIAL;
}

Shader::Mode ShaderMaterial::get_shader_mode() const {
	return shader.is_valid() ? shader->get_mode() : Shader::MODE_SPATIAL;
}

ShaderMaterial::~ShaderMaterial() {
	shader.unref();
}
