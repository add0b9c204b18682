#ifndef ZARVO_SHADER_H
#define ZARVO_SHADER_H

// A shader program of the visual server, its source text and the kind of shader the
// text declares, and the ".shader" file format that stores the text alone.
//
// The headless server keeps no shader code, so the resource keeps the text it was given
// as well as sending it: reading and saving a shader never loses its code.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/map.h"
#include "core/os/mutex.h"
#include "core/resource.h"
#include "core/string_name.h"

class Texture;

class Shader : public Resource {
	ZARVO_CLASS(Shader, Resource);

public:
	enum Mode : int {
		MODE_SPATIAL,
		MODE_CANVAS_ITEM,
		MODE_PARTICLES,
	};

private:
	RID shader_rid;
	Mode mode = MODE_SPATIAL;
	String code;
	String custom_defines;
	// Material property name ("shader_param/" + parameter) to parameter name, rebuilt
	// from the server's parameter list; read-only queries rebuild it, hence mutable. Under
	// param_cache_mutex: the materials of levels loaded on several threads share a shader.
	mutable bool param_cache_dirty = true;
	mutable Map<StringName, StringName> param_cache;
	mutable Mutex param_cache_mutex;
	// Any texture resource of the server: a 2D texture, a cube map, ...
	Map<StringName, Ref<Resource>> default_textures;

protected:
	static void register_methods();

public:
	String get_saved_class() const override { return "Shader"; }
	// The word after a leading "shader_type" declaration (comments and white space before
	// it skipped), or the empty text when the code does not start with one.
	static String detect_shader_type(const String &p_code);

	virtual Mode get_mode() const { return mode; }
	// Generated shaders (a shader graph) build their code here before it is read.
	virtual void _update_shader() const {}
	// False for shaders whose code is generated rather than written as text.
	virtual bool is_text_shader() const { return true; }

	void set_code(const String &p_code);
	String get_code() const;

	void set_default_texture_param(const StringName &p_param, const Ref<Resource> &p_texture);
	Ref<Resource> get_default_texture_param(const StringName &p_param) const;

	void set_custom_defines(const String &p_defines);
	String get_custom_defines() const { return custom_defines; }

	// Answers from the parameter cache as it stands, without rebuilding it.
	bool has_param(const StringName &p_param) const;

	// Rebuilds the parameter cache from the server and appends the parameters as material
	// properties ("shader_param/" + name), skipping those with a default texture.
	void get_param_list(List<PropertyInfo> *p_params) const;
	// The parameter a material property names, or the empty name.
	StringName param_for_property(const StringName &p_property) const;

	RID get_rid() const override;

	Shader();
	~Shader() override;
};

class ResourceFormatLoaderShader : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderShader, ResourceFormatLoader);

public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;

	ResourceFormatLoaderShader() = default;
};

class ResourceFormatSaverShader : public ResourceFormatSaver {
	ZARVO_CLASS(ResourceFormatSaverShader, ResourceFormatSaver);

public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const Ref<Resource> &p_resource) const override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverShader() = default;
};

#endif // ZARVO_SHADER_H
