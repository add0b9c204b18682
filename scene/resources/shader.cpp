/*
 * Keeps shader source text in step with the visual server and reads and writes it as plain text
 * files. New code passes through the type scan, which picks the mode, then goes to the server and
 * marks the parameter cache stale. The cache translates material property names into parameter
 * names; it is refilled from the server's parameter list under a mutex, on a full listing or on
 * the first lookup after a code change. Loading feeds a file's text to the same setter, and saving
 * writes the text back through a temporary file.
 */
#include "scene/resources/shader.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

namespace {

const char *const SHADER_PARAM_PREFIX = "shader_param/";

VisualServer *server() {
	return VisualServer::get_singleton();
}

} // namespace

void Shader::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_mode", &Shader::get_mode);
	ClassDB::bind_method("set_code", &Shader::set_code);
	ClassDB::bind_method("get_code", &Shader::get_code);
	ClassDB::bind_method("set_default_texture_param", &Shader::set_default_texture_param);
	ClassDB::bind_method("get_default_texture_param", &Shader::get_default_texture_param);
	ClassDB::bind_method("set_custom_defines", &Shader::set_custom_defines);
	ClassDB::bind_method("get_custom_defines", &Shader::get_custom_defines);
	ClassDB::bind_method("has_param", &Shader::has_param);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "code", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_code", "get_code");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::STRING, "custom_defines", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_custom_defines", "get_custom_defines");

	ClassDB::bind_integer_constant(cls, StringName(), "MODE_SPATIAL", MODE_SPATIAL);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_CANVAS_ITEM", MODE_CANVAS_ITEM);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_PARTICLES", MODE_PARTICLES);
}

// Works in two passes: the first moves i past leading comments and blanks, the second splits the
// rest into words. For a comment line followed by "shader_type canvas_item;", the first pass stops
// at the "s", the blank after the keyword sets type_next, and the semicolon ends the scan with
// "canvas_item" as the pending word.
String Shader::detect_shader_type(const String &p_code) {
	const int len = p_code.length();
	const CharType *s = p_code.ptr();
	// Past the end reads as 0, so the two-character tests never read beyond the text.
	auto at = [s, len](int p_i) -> uint32_t { return p_i < len ? uint32_t(s[p_i]) : 0; };

	// Comments and white space before the first token. A comment that never closes makes
	// the whole text the place to read from.
	int i = 0;
	while (true) {
		const uint32_t c = at(i);
		if (c == '/' && at(i + 1) == '/') {
			i += 2;
			while (at(i) != '\n' && at(i) != 0) {
				i++;
			}
			// The text ended inside the comment, so there is no token after it. Reading restarts
			// at 0, where the word begins with "//" and cannot match the keyword, giving the empty
			// result.
			if (at(i) == 0) {
				i = 0;
				break;
			}
			i++;
		} else if (c == '/' && at(i + 1) == '*') {
			i += 2;
			while (!(at(i) == '*' && at(i + 1) == '/') && at(i) != 0) {
				i++;
			}
			if (at(i) == 0) {
				i = 0;
				break;
			}
			i += 2;
		} else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
			i++;
		} else {
			break;
		}
	}

	// Words end at any character up to 32; a word is a run, so it is kept as its bounds.
	static const char keyword[] = "shader_type";
	// sizeof counts the terminating zero, so 12 - 1 leaves the 11 characters to compare.
	const int keyword_len = int(sizeof(keyword)) - 1;
	int word_start = i;
	int word_len = 0;
	bool type_next = false;
	for (; i < len; i++) {
		const uint32_t c = uint32_t(s[i]);
		if (c == ';') {
			break;
		}
		if (c <= 32) {
			// Runs of blanks between words are skipped here, since no word is open yet.
			if (word_len == 0) {
				continue;
			}
			// The keyword was matched earlier, so the word that just closed is the type, as in
			// "shader_type particles ;".
			if (type_next) {
				return p_code.substr(word_start, word_len);
			}
			// The first word must be the keyword itself: "uniform" has 7 characters, not 11, and
			// ends the search at once.
			if (word_len != keyword_len) {
				return String();
			}
			for (int k = 0; k < keyword_len; k++) {
				if (uint32_t(s[word_start + k]) != uint32_t(uint8_t(keyword[k]))) {
					return String();
				}
			}
			type_next = true;
			// A zero length makes the next visible character open a new word and set word_start
			// again.
			word_len = 0;
			continue;
		}
		if (word_len == 0) {
			word_start = i;
		}
		word_len++;
	}
	// Reached at a semicolon or at the end of the text, with the last word still open.
	// "shader_type;" gives the empty text, because no blank closed the keyword and type_next is
	// still false.
	return type_next ? p_code.substr(word_start, word_len) : String();
}

void Shader::set_code(const String &p_code) {
	const String type = detect_shader_type(p_code);
	if (type == "canvas_item") {
		mode = MODE_CANVAS_ITEM;
	} else if (type == "particles") {
		mode = MODE_PARTICLES;
	} else {
		// A missing or unknown declaration also lands here, so the mode is always set and never
		// left over from the previous code.
		mode = MODE_SPATIAL;
	}
	code = p_code;
	if (server()) {
		server()->shader_set_code(shader_rid, p_code);
	}
	{
		MutexLock lock(param_cache_mutex);
		// Marked after the server has received the text, so that a rebuild prompted by this mark
		// reads the new parameters. The lock is released before the change is announced, which
		// lets a listener query parameters without meeting a held mutex.
		param_cache_dirty = true;
	}
	emit_changed();
}

String Shader::get_code() const {
	// Gives a generated shader the chance to build its text before the member is read.
	_update_shader();
	return code;
}

// A null texture removes the entry and sends an empty RID to the server for that parameter. The
// map's reference keeps the texture resource alive while the server uses its RID.
void Shader::set_default_texture_param(const StringName &p_param, const Ref<Resource> &p_texture) {
	RID texture_rid;
	if (p_texture.is_valid()) {
		default_textures[p_param] = p_texture;
		texture_rid = p_texture->get_rid();
	} else {
		default_textures.erase(p_param);
	}
	if (server()) {
		server()->shader_set_default_texture_param(shader_rid, p_param, texture_rid);
	}
	// The parameter cache is left as it is: its filter by default textures applies from
	// its next rebuild.
	emit_changed();
}

Ref<Resource> Shader::get_default_texture_param(const StringName &p_param) const {
	const Map<StringName, Ref<Resource>>::Element *e = default_textures.find(p_param);
	return e ? e->get() : Ref<Resource>();
}

void Shader::set_custom_defines(const String &p_defines) {
	if (p_defines == custom_defines) {
		return;
	}
	// The server is told which define to drop by its text, so this must run before the member is
	// overwritten.
	if (server() && !custom_defines.empty()) {
		server()->shader_remove_custom_define(shader_rid, custom_defines);
	}
	custom_defines = p_defines;
	if (server()) {
		server()->shader_add_custom_define(shader_rid, custom_defines);
	}
}

bool Shader::has_param(const StringName &p_param) const {
	MutexLock lock(param_cache_mutex);
	return param_cache.has(StringName(SHADER_PARAM_PREFIX + String(p_param)));
}

void Shader::get_param_list(List<PropertyInfo> *p_params) const {
	// Must come before the lock is taken: an override may set new code, and set_code locks the
	// same mutex.
	_update_shader();
	List<PropertyInfo> params;
	if (server()) {
		server()->shader_get_param_list(shader_rid, &params);
	}
	MutexLock lock(param_cache_mutex);
	param_cache.clear();
	// Without a server the list is empty, and the cache ends up empty but current, so lookups do
	// not keep rebuilding it.
	param_cache_dirty = false;
	for (const List<PropertyInfo>::Element *e = params.front(); e; e = e->next()) {
		const PropertyInfo &info = e->get();
		const StringName name = info.name;
		if (default_textures.has(name)) {
			continue;
		}
		PropertyInfo prefixed = info;
		prefixed.name = SHADER_PARAM_PREFIX + info.name;
		// For a parameter "albedo" the key is "shader_param/albedo" and the value "albedo", so a
		// lookup needs no text cutting.
		param_cache[StringName(prefixed.name)] = name;
		// A null list asks for the cache rebuild alone, as param_for_property does.
		if (p_params) {
			// Materials hold a resource rather than a bare server handle, so the property is shown
			// as an object.
			if (prefixed.type == Variant::_RID) {
				prefixed.type = Variant::OBJECT;
			}
			p_params->push_back(prefixed);
		}
	}
}

StringName Shader::param_for_property(const StringName &p_property) const {
	bool dirty;
	{
		// Only the flag is copied under this lock; get_param_list takes the mutex itself.
		MutexLock lock(param_cache_mutex);
		dirty = param_cache_dirty;
	}
	// Rebuilt outside the lock: a shader that makes its code on demand may emit changes.
	if (dirty) {
		get_param_list(nullptr);
	}
	MutexLock lock(param_cache_mutex);
	const Map<StringName, StringName>::Element *e = param_cache.find(p_property);
	return e ? e->get() : StringName();
}

RID Shader::get_rid() const {
	// A generated shader is brought up to date first, so whoever uses the handle finds current
	// code behind it.
	_update_shader();
	return shader_rid;
}

Shader::Shader() {
	if (server()) {
		shader_rid = server()->shader_create();
	}
}

Shader::~Shader() {
	if (server() && shader_rid.is_valid()) {
		server()->free(shader_rid);
	}
}

// ---- Files ----

Ref<Resource> ResourceFormatLoaderShader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	// Failure is stored in advance, so the early exit below reports it without further work;
	// success overwrites it at the end.
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Ref<Shader> shader;
	shader.create_new();

	// An unreadable file is a failed load, not an empty shader: the file layer has
	// reported why.
	Error err = OK;
	const Vector<uint8_t> buffer = FileAccess::get_file_as_array(p_path, &err);
	ERR_FAIL_COND_V_MSG(err != OK, Ref<Resource>(), "Cannot open shader file '" + p_path + "'.");

	String text;
	// The size is passed because the bytes of a file carry no terminating zero.
	text.parse_utf8(reinterpret_cast<const char *>(buffer.ptr()), buffer.size());
	shader->set_code(text);
	if (r_error) {
		*r_error = OK;
	}
	return shader;
}

void ResourceFormatLoaderShader::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("shader");
}

bool ResourceFormatLoaderShader::handles_type(const String &p_type) const {
	return p_type == "Shader";
}

String ResourceFormatLoaderShader::get_resource_type(const String &p_path) const {
	return p_path.get_extension().to_lower() == "shader" ? String("Shader") : String();
}

Error ResourceFormatSaverShader::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_flags;
	Ref<Shader> shader;
	shader = p_resource;
	// The assignment leaves the reference null when the resource is no Shader, so this check
	// covers both a null and a wrong type.
	ERR_FAIL_COND_V(shader.is_null(), ERR_INVALID_PARAMETER);
	const String source = shader->get_code();

	// The code goes to a file beside the target, which replaces the target only once it
	// is written whole: a failed write leaves the old file as it was.
	const String temp_path = p_path + ".tmp";
	Error err = OK;
	FileAccess *file = FileAccess::open(temp_path, FileAccess::WRITE, &err);
	ERR_FAIL_COND_V(err, err);
	file->store_string(source);
	file->flush();
	// An end-of-file state is not a write failure and does not stop the save.
	if (file->get_error() != OK && file->get_error() != ERR_FILE_EOF) {
		file->close_discarding();
		free_object(file);
		return ERR_CANT_CREATE;
	}
	// The file has to be closed before the rename below moves it over the target.
	file->close();
	free_object(file);

	DirAccess *dir = DirAccess::create_for_path(p_path);
	ERR_FAIL_NULL_V(dir, ERR_CANT_CREATE);
	err = dir->rename(temp_path, p_path);
	if (err != OK) {
		// The target was not replaced, so the leftover temporary file is removed.
		dir->remove(temp_path);
	}
	free_object(dir);
	ERR_FAIL_COND_V_MSG(err != OK, ERR_CANT_CREATE, "Cannot replace the file '" + p_path + "'.");
	return OK;
}

bool ResourceFormatSaverShader::recognize(const Ref<Resource> &p_resource) const {
	// Compares the exact class name, so a class derived from Shader is not accepted here.
	return p_resource.is_valid() && p_resource->get_class_name() == "Shader";
}

void ResourceFormatSaverShader::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	const Shader *shader = Object::cast_to<Shader>(p_resource.ptr());
	// The cast gives null for other resources, and a shader with generated code gets no text
	// extension.
	if (shader && shader->is_text_shader()) {
		p_extensions->push_back("shader");
	}
}
