#ifndef ZARVO_MATERIAL_H
#define ZARVO_MATERIAL_H

// Materials as meshes and nodes see them: a server material, the material drawn after
// it (the next pass) and a render priority. Subclasses decide the shader and its
// parameters; everybody else only hands get_rid to the visual server.

#include "core/map.h"
#include "core/resource.h"
#include "scene/resources/shader.h"

class Material : public Resource {
	ZARVO_CLASS(Material, Resource);

	RID material_rid;
	Ref<Material> next_pass;
	int render_priority = 0;

protected:
	static void register_methods();

public:
	enum {
		RENDER_PRIORITY_MAX = 127,
		RENDER_PRIORITY_MIN = -128,
	};

	static void register_base_extension();
	String base_extension() const override { return "material"; }
	// Every material is referred to as a Material in the files that use it.
	String get_saved_class() const override { return "Material"; }
	RID get_rid() const override { return material_rid; }

	// Refuses a pass whose chain leads back to this material.
	void set_next_pass(const Ref<Material> &p_pass);
	Ref<Material> get_next_pass() const { return next_pass; }

	void set_render_priority(int p_priority);
	int get_render_priority() const { return render_priority; }

	virtual bool can_do_next_pass() const { return false; }
	virtual Shader::Mode get_shader_mode() const = 0;

	// Hides "next_pass" (usage 0) from materials that cannot be followed by one.
	void validate_property(PropertyInfo &p_property) const override;

	Material();
	~Material() override;
};

// A material drawn by a user's Shader, whose parameters appear as "shader_param/"
// properties.
//
// The headless server keeps no parameter values, so the material also keeps every value
// written to it: a value reads back, and is stored with the material, even when the
// server knows nothing of the parameter.
class ShaderMaterial : public Material {
	ZARVO_CLASS(ShaderMaterial, Material);

	Ref<Shader> shader;
	// Parameter name to the value last written, in the order names are compared by
	// identity; the property list sorts the names it adds.
	Map<StringName, Variant> param_values;

	// The shader parameter a property names, or the empty name when it names none.
	StringName _map_property(const StringName &p_name) const;
	void _keep_param(const StringName &p_param, const Variant &p_value);
	Variant _read_param(const StringName &p_param) const;

protected:
	static void register_methods();

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	void _shader_changed() {}

public:
	void set_shader(const Ref<Shader> &p_shader);
	Ref<Shader> get_shader() const { return shader; }

	void set_shader_param(const StringName &p_param, const Variant &p_value);
	Variant get_shader_param(const StringName &p_param) const;

	bool property_can_revert(const String &p_name);
	Variant property_get_revert(const String &p_name);

	void list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	bool can_do_next_pass() const override;
	Shader::Mode get_shader_mode() const override;

	ShaderMaterial() = default;
	~ShaderMaterial() override;
};

#endif // ZARVO_MATERIAL_H
