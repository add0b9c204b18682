// The text reader: one section per poll, the node section of a scene in one go, and the
// loader front that finds types and dependencies and renames them.

#include "scene/resources/resource_format_text.h"
#include "scene/scene_string_names.h"

#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/local_vector.h"
#include "core/io/resource_format_binary.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "core/project_settings.h"

ResourceFormatLoaderText *ResourceFormatLoaderText::singleton = nullptr;

namespace {

String itos(int64_t p_value) {
	return String::from_int64(p_value);
}

// Without project settings the path comes back unchanged.
String localize(const String &p_path) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings ? settings->localize_path(p_path) : p_path;
}

bool is_relative(const String &p_path) {
	return p_path.find("://") == -1 && p_path.is_rel_path();
}

// A path field of a tag: a node path as it is, anything else through its text.
NodePath tag_path(const Variant &p_value) {
	return p_value.get_type() == Variant::NODE_PATH ? NodePath(p_value) : NodePath(String(p_value));
}

// Whether p_text is the literal: the lengths are compared first, so that the many
// comparisons of field and tag names against words they are not cost almost nothing.
template <size_t N>
bool is_word(const String &p_text, const char (&p_word)[N]) {
	// N counts the literal's closing zero: for "node" it is 5, and the text must have 4
	// characters. The test also keeps the loop below from reading past the end of a shorter text.
	if (p_text.length() != int(N - 1)) {
		return false;
	}
	const CharType *chars = p_text.ptr();
	for (size_t i = 0; i + 1 < N; i++) {
		// The byte goes through unsigned char because a plain char may be signed, and a byte above
		// 127 would then turn into a negative number.
		if (chars[i] != CharType((unsigned char)p_word[i])) {
			return false;
		}
	}
	return true;
}

// The fields a node tag may have, found in one walk over the tag: a tag has a handful of
// fields, and looking each name up would build a key String per lookup.
struct NodeFields {
	const Variant *name = nullptr;
	const Variant *parent = nullptr;
	const Variant *type = nullptr;
	const Variant *instance = nullptr;
	const Variant *instance_placeholder = nullptr;
	const Variant *owner = nullptr;
	const Variant *index = nullptr;
	const Variant *groups = nullptr;

	// Keeps pointers into p_fields, not copies, so they hold only until that tag is parsed into
	// again: _parse_node_tag uses them up before it reads the next line. Nothing is reset here, so
	// each tag needs a fresh struct, in which a field the tag lacks stays null. Other keys are
	// ignored.
	void gather(const Map<String, Variant> &p_fields) {
		for (const Map<String, Variant>::Element *e = p_fields.front(); e; e = e->next()) {
			const String &key = e->key();
			const Variant *value = &e->value();
			if (is_word(key, "name")) {
				name = value;
			} else if (is_word(key, "parent")) {
				parent = value;
			} else if (is_word(key, "type")) {
				type = value;
			} else if (is_word(key, "instance")) {
				instance = value;
			} else if (is_word(key, "instance_placeholder")) {
				instance_placeholder = value;
			} else if (is_word(key, "owner")) {
				owner = value;
			} else if (is_word(key, "index")) {
				index = value;
			} else if (is_word(key, "groups")) {
				groups = value;
			}
		}
	}
};

// The same for a connection tag.
struct ConnectionFields {
	const Variant *from = nullptr;
	const Variant *to = nullptr;
	const Variant *signal = nullptr;
	const Variant *method = nullptr;
	const Variant *flags = nullptr;
	const Variant *binds = nullptr;

	void gather(const Map<String, Variant> &p_fields) {
		for (const Map<String, Variant>::Element *e = p_fields.front(); e; e = e->next()) {
			const String &key = e->key();
			const Variant *value = &e->value();
			if (is_word(key, "from")) {
				from = value;
			} else if (is_word(key, "to")) {
				to = value;
			} else if (is_word(key, "signal")) {
				signal = value;
			} else if (is_word(key, "method")) {
				method = value;
			} else if (is_word(key, "flags")) {
				flags = value;
			} else if (is_word(key, "binds")) {
				binds = value;
			}
		}
	}
};

// The StringNames of texts a file repeats line after line (types, property names,
// groups, signals): each is looked up in the global name table once while it stays among
// the last few met, instead of once per use.
class RecentNames {
	static constexpr int SIZE = 8;
	String texts[SIZE];
	StringName names[SIZE];
	int next = 0;

public:
	// The reference lasts until the next call.
	const StringName &get(const String &p_text) {
		const int len = p_text.length();
		// Slots not yet filled hold empty texts, so an empty p_text is not searched for and takes
		// a slot of its own.
		if (len) {
			// The scanner shares the texts it meets again, so most hits are the same buffer.
			for (int i = 0; i < SIZE; i++) {
				if (texts[i].ptr() == p_text.ptr()) {
					return names[i];
				}
			}
			// The second pass finds an equal text held in another buffer. The lengths are compared
			// first, as that rules out most slots cheaply.
			for (int i = 0; i < SIZE; i++) {
				if (texts[i].length() == len && texts[i] == p_text) {
					return names[i];
				}
			}
		}
		// Slots are overwritten in turn, 7 being followed by 0. A hit does not renew its slot, so
		// even a text in steady use is dropped at the eighth miss after it was entered and then
		// looked up again.
		const int slot = next;
		texts[slot] = p_text;
		names[slot] = StringName(p_text);
		next = (next + 1) % SIZE;
		return names[slot];
	}
};

// The StringNames of node names, which a scene repeats under every parent: a slot picked
// by a few of the name's characters keeps the last name met there. The reader shares the
// text of a name it met lately, so a hit is mostly the very same buffer; an equal text in
// another buffer is compared by its characters. Either way no hash of the whole name and
// no lookup in the global name table is made.
class NodeNames {
	static constexpr int SIZE = 512;
	String texts[SIZE];
	StringName names[SIZE];

public:
	StringName get(const String &p_text) {
		const int len = p_text.length();
		// An empty text has no characters to pick from, so it never reaches the slots.
		if (len == 0) {
			return StringName(p_text);
		}
		const CharType *chars = p_text.ptr();
		uint32_t hash = uint32_t(len);
		hash = hash * 31u + uint32_t(chars[0]);
		hash = hash * 31u + uint32_t(chars[len / 2]);
		hash = hash * 31u + uint32_t(chars[len - 1]);
		// A name of one character has none before its last, so the first is taken again.
		hash = hash * 31u + uint32_t(chars[len > 1 ? len - 2 : 0]);
		// The upper bits are folded onto the lower nine, which number the 512 slots; the mask
		// works only while SIZE is a power of two. For "A" (65) the hash runs 1, 96, 3041, 94336,
		// 2924481, and the slot is 449 ^ 79 = 398.
		String &kept = texts[(hash ^ (hash >> 9)) & (SIZE - 1)];
		StringName &name = names[(hash ^ (hash >> 9)) & (SIZE - 1)];
		// Comparing addresses is enough for a hit: kept holds its buffer alive, so no other text
		// can come to lie at that address while the slot has it.
		if (kept.ptr() != chars) {
			if (kept.length() != len || memcmp(kept.ptr(), chars, sizeof(CharType) * size_t(len)) != 0) {
				name = StringName(p_text);
			}
			// Also done when the characters were equal and only the buffer differed: the name
			// stays, and the next use of this newer buffer is found by its address.
			kept = p_text;
		}
		return name;
	}
};

// The parent paths of node tags, relative to the scene's root (with "." in front). Nodes
// come in runs under the same parent, so the path made for the last text is kept and
// shared: a NodePath never changes once made.
class ParentPaths {
	String last_text;
	NodePath last_path;
	bool has_last = false;

	// Turns "A/B" into "./A/B" and carries the subnames over. A path without names, or one that
	// starts with "." already, is returned as it is.
	static NodePath _from_root(const NodePath &p_path) {
		const StringName &dot = SceneStringNames::get_singleton()->dot;
		if (!p_path.get_name_count() || p_path.get_name(0) == dot) {
			return p_path;
		}
		Vector<StringName> names;
		names.push_back(dot);
		for (int i = 0; i < p_path.get_name_count(); i++) {
			names.push_back(p_path.get_name(i));
		}
		Vector<StringName> subnames;
		for (int i = 0; i < p_path.get_subname_count(); i++) {
			subnames.push_back(p_path.get_subname(i));
		}
		return NodePath(names, subnames, false);
	}

public:
	NodePath get(const Variant &p_value) {
		if (p_value.get_type() == Variant::NODE_PATH) {
			return _from_root(NodePath(p_value));
		}
		const String text = p_value;
		// has_last is needed because last_text starts out empty: without it an empty first text
		// would count as a repeat, although no path had been made for it.
		if (!has_last || text != last_text) {
			last_path = _from_root(NodePath(text));
			last_text = text;
			has_last = true;
		}
		return last_path;
	}
};

// The path fields of connection tags: most connections of a scene lead to the same few
// nodes, so the path made for the last text of each field is kept and shared.
class RecentPath {
	String last_text;
	NodePath last_path;
	bool has_last = false;

public:
	NodePath get(const Variant &p_value) {
		// A value that is not a string goes round the kept path and leaves it in place for the
		// next string.
		if (p_value.get_type() != Variant::STRING) {
			return tag_path(p_value);
		}
		const String text = p_value;
		if (!has_last || text != last_text) {
			last_path = NodePath(text);
			last_text = text;
			has_last = true;
		}
		return last_path;
	}
};

// The id of an ExtResource( ) or SubResource( ) reference: a number token.
Error read_reference_id(VariantParser::Stream *p_stream, int &r_line, String &r_err_str, const char *p_expected, int &r_id) {
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.type != VariantParser::TOKEN_NUMBER) {
		r_err_str = p_expected;
		return ERR_PARSE_ERROR;
	}
	r_id = token.value;
	return OK;
}

// The ")" that closes a reference.
Error expect_paren_close(VariantParser::Stream *p_stream, int &r_line, String &r_err_str) {
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.type != VariantParser::TOKEN_PAREN_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

} // namespace

// Folds "." and "name/.." out of a path: "./A" becomes "A", and "A/../B" becomes "B". A ".." with
// no name before it to cancel is kept, so "../A" stays as it is, and so does a path that is only
// ".".
NodePath normalize_node_path(const NodePath &p_path) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_path.is_empty()) {
		return p_path;
	}
	// Most paths hold nothing to fold and are returned as they are.
	const StringName &dot = sn->dot;
	const StringName &dotdot = sn->doubledot;
	bool folds = false;
	const int count = p_path.get_name_count();
	for (int i = 0; i < count && !folds; i++) {
		const StringName name = p_path.get_name(i);
		// This test may say yes where the loop below finds nothing to remove, as for "../.."; the
		// path is then rebuilt with the same names.
		folds = (count > 1 && name == dot) || (i > 0 && name == dotdot);
	}
	if (!folds) {
		return p_path;
	}
	Vector<StringName> names;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		names.push_back(p_path.get_name(i));
	}
	int i = 0;
	while (i < names.size()) {
		if (names.size() > 1 && names[i] == dot) {
			names.remove(i);
			continue;
		}
		if (i > 0 && names[i] == dotdot && names[i - 1] != dot && names[i - 1] != dotdot) {
			// The ".." goes first, since removing the name before it would shift the ".." down.
			// Stepping i back lets a following ".." meet the name before the pair: "A/B/../../C"
			// shrinks to "A/../C" and then to "C".
			names.remove(i);
			names.remove(i - 1);
			i--;
			if (names.empty()) {
				// A path that folds away completely, such as "A/..", becomes "." and not an empty
				// path.
				names.push_back(dot);
				break;
			}
			continue;
		}
		i++;
	}
	Vector<StringName> subnames;
	for (int j = 0; j < p_path.get_subname_count(); j++) {
		subnames.push_back(p_path.get_subname(j));
	}
	return NodePath(names, subnames, p_path.is_absolute());
}

// ---- Reader ----

void ResourceInteractiveLoaderText::StreamBufferedFile::set_file(FileAccess *p_file) {
	f = p_file;
	// Both ends at the start mean an empty window, so the first get_char fills it.
	window_pos = buffer;
	window_end = buffer;
	// The file position of the buffer's first byte. It starts at the file's present position,
	// which need not be 0.
	offset = p_file ? p_file->get_position() : 0;
	eof = false;
	saved = 0;
}

CharType ResourceInteractiveLoaderText::StreamBufferedFile::get_char() {
	if (window_pos == window_end) {
		// The finished window is added to offset before it is emptied, so offset keeps matching
		// the start of the buffer. At the end of the file the window is already empty, and further
		// calls add nothing.
		offset += uint64_t(window_end - buffer);
		window_pos = buffer;
		window_end = buffer;
		// With no file, or once a read has given nothing, the length is 0 without another read:
		// eof stays set and each further call returns 0 until set_file is called.
		const int64_t length = f && !eof ? int64_t(f->get_buffer(buffer, sizeof(buffer))) : 0;
		if (length <= 0) {
			eof = true;
			return 0;
		}
		window_end = buffer + length;
	}
	return *window_pos++;
}

ResourceInteractiveLoaderText::ResourceInteractiveLoaderText() {
	// The callbacks are static and get back to this loader through userdata, so the pointer has to
	// stay valid while the parser runs.
	callbacks.userdata = this;
	callbacks.resource_func = _parse_resource;
	callbacks.ext_resource_func = _parse_ext_resource;
	callbacks.sub_resource_func = _parse_sub_resource;
}

// The loader owns the file that open or _recognize was given. _rename_dependencies closes it early
// and clears the pointer, so that it is not closed a second time here.
ResourceInteractiveLoaderText::~ResourceInteractiveLoaderText() {
	if (file) {
		file->close();
		free_object(file);
		file = nullptr;
	}
}

void ResourceInteractiveLoaderText::_report_parse_error(const char *p_function) {
	report_error(p_function, __FILE__, __LINE__, resource_path + ":" + itos(line) + " - Parse Error: " + error_text);
}

String ResourceInteractiveLoaderText::_resolve_path(const String &p_path, const String &p_base) const {
	if (is_relative(p_path)) {
		return localize(p_base.get_base_dir().plus_file(p_path));
	}
	return p_path;
}

void ResourceInteractiveLoaderText::set_allow_script(bool p_allow) {
	allow_script = p_allow;
	// Marks the choice as made, so that an explicit false also overrides the rule _scripts_trusted
	// falls back on.
	allow_script_set = true;
}

bool ResourceInteractiveLoaderText::_scripts_trusted() const {
	if (allow_script_set) {
		return allow_script;
	}
	// Worked out anew at each call from localized_path, which therefore has to be set before
	// parsing starts.
	return ResourceLoader::trusts_scripts_of(localized_path, ResourceFormatLoaderBinary::get_allow_scripts_outside_resources());
}

// If scripts are allowed, a property passes without a further look. Otherwise ResourceLoader
// decides for each property, given the target, the value and the ids of the objects this file has
// made. The target is null for the properties of scene nodes.
bool ResourceInteractiveLoaderText::_may_set(const Object *p_target, const String &p_name, const Variant &p_value) const {
	return _scripts_trusted() || ResourceLoader::may_set_from_untrusted(localized_path, p_target, p_name, p_value, made_by_file);
}

Error ResourceInteractiveLoaderText::_parse_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res,
		int &r_line, String &r_err_str) {
	ResourceInteractiveLoaderText *self = static_cast<ResourceInteractiveLoaderText *>(p_self);
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.type != VariantParser::TOKEN_STRING) {
		r_err_str = "Expected string as argument for Resource().";
		return ERR_PARSE_ERROR;
	}
	const String path = self->_resolve_path(token.value, self->resource_path);
	// With skip_resources the tokens are still read, so that the stream ends up behind the ")",
	// but r_res is left alone. A resource that does not load is an error here, whereas
	// _parse_ext_resource only warns of it.
	if (!self->skip_resources) {
		r_res = ResourceLoader::load(path);
		if (r_res.is_null()) {
			r_err_str = "Can't load resource at path: '" + path + "'.";
			return ERR_PARSE_ERROR;
		}
	}
	return expect_paren_close(p_stream, r_line, r_err_str);
}

Error ResourceInteractiveLoaderText::_parse_ext_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res,
		int &r_line, String &r_err_str) {
	ResourceInteractiveLoaderText *self = static_cast<ResourceInteractiveLoaderText *>(p_self);
	int id = 0;
	const Error err = read_reference_id(p_stream, r_line, r_err_str, "Expected number (external resource index)", id);
	if (err != OK) {
		return err;
	}
	if (!self->skip_resources) {
		// The id has to come from an [ext_resource] tag that poll has already handled, so those
		// tags must stand before the values that use them. An unknown id stops the parsing; a
		// known one whose resource does not load leaves r_res null.
		const Map<int, ExternalResourceEntry>::Element *E = self->external_resources.find(id);
		if (!E) {
			r_err_str = "Can't load cached ext-resource #" + itos(id);
			return ERR_PARSE_ERROR;
		}
		const String path = self->_resolve_path(E->get().path, self->resource_path);
		r_res = ResourceLoader::load(path, E->get().type);
		if (r_res.is_null()) {
			WARN_PRINT("Couldn't load external resource: " + path);
		}
	}
	return expect_paren_close(p_stream, r_line, r_err_str);
}

Error ResourceInteractiveLoaderText::_parse_sub_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res,
		int &r_line, String &r_err_str) {
	ResourceInteractiveLoaderText *self = static_cast<ResourceInteractiveLoaderText *>(p_self);
	int id = 0;
	const Error err = read_reference_id(p_stream, r_line, r_err_str, "Expected number (sub-resource index)", id);
	if (err != OK) {
		return err;
	}
	const String path = self->localized_path + "::" + itos(id);
	if (!self->skip_resources) {
		const Map<int, Ref<Resource>>::Element *made = self->made_sub_resources.find(id);
		r_res = made ? made->get() : LoadedResourceCache::get_ref(path);
		if (r_res.is_null()) {
			r_err_str = "Can't load cached sub-resource: " + path;
			return ERR_PARSE_ERROR;
		}
	}
	return expect_paren_close(p_stream, r_line, r_err_str);
}

// Reads one line or tag with three outcomes on OK: a property, with r_assign filled; a new tag,
// with pending_tag.name filled; or neither, for a value without a name. Callers test r_assign
// first and the tag's name second.
Error ResourceInteractiveLoaderText::_next_line(String &r_assign, Variant &r_value) {
	// The tag's name is cleared first: a property line leaves it empty, so an empty name
	// means no tag was read. The fields stay for the next tag to reuse; they are read
	// only under a tag's name.
	pending_tag.name = String();
	return VariantParser::parse_tag_or_assignment(&stream, line, error_text, pending_tag, r_assign, r_value, &callbacks);
}

// Changes resource_path alone: the path of the main resource in the cache and in error reports,
// and the base for Resource( ) references. The paths of sub-resources and the base of
// [ext_resource] tags still follow localized_path.
void ResourceInteractiveLoaderText::set_local_path(const String &p_local_path) {
	resource_path = p_local_path;
}

Ref<Resource> ResourceInteractiveLoaderText::get_resource() {
	return main_resource;
}

// Counts external references, sub-resources and the main resource, while the total is the file's
// own load_steps, or 0 if that is absent. Nothing ties the two together, and a scene's node
// section adds no step.
int ResourceInteractiveLoaderText::get_stage() const {
	return steps_done;
}

int ResourceInteractiveLoaderText::get_stage_count() const {
	return steps_total;
}

void ResourceInteractiveLoaderText::set_translation_remapped(bool p_remapped) {
	translation_remapped = p_remapped;
}

// Takes over p_file, checks the header and reads the first section's tag into pending_tag, where
// poll expects it. p_skip_first_tag leaves the stream right behind the header instead, as
// _rename_dependencies needs. Both paths have to be set before the call. A failure is kept in
// error, which poll then returns.
void ResourceInteractiveLoaderText::open(FileAccess *p_file, bool p_skip_first_tag) {
	error = OK;
	line = 1;
	file = p_file;
	stream.set_file(file);
	scene_file = false;
	skip_resources = false;
	steps_done = 0;

	VariantParser::Tag tag;
	Error err = VariantParser::parse_tag(&stream, line, error_text, tag);
	if (err != OK) {
		error = err;
		_report_parse_error("open");
		return;
	}

	// A header without a format passes, as do older versions; only a higher number is refused.
	if (tag.fields.has("format") && int(tag.fields["format"]) > FORMAT_VERSION) {
		error_text = "Saved with newer format version";
		_report_parse_error("open");
		error = ERR_PARSE_ERROR;
		return;
	}

	if (tag.name == "zv_scene") {
		scene_file = true;
	} else if (tag.name == "zv_resource") {
		if (!tag.fields.has("type")) {
			error_text = "Missing 'type' field in 'zv_resource' tag";
			_report_parse_error("open");
			error = ERR_PARSE_ERROR;
			return;
		}
		resource_type = tag.fields["type"];
	} else {
		error_text = "Unrecognized file type: " + tag.name;
		_report_parse_error("open");
		error = ERR_PARSE_ERROR;
		return;
	}

	steps_total = tag.fields.has("load_steps") ? int(tag.fields["load_steps"]) : 0;

	if (!p_skip_first_tag) {
		// A file that ends after its header therefore fails to open: at least one section has to
		// follow.
		err = VariantParser::parse_tag(&stream, line, error_text, pending_tag, &callbacks);
		if (err != OK) {
			error_text = "Unexpected end of file";
			_report_parse_error("open");
			error = ERR_FILE_CORRUPT;
		}
	}
}

// On entry pending_tag holds the section still to be handled. OK means that it was handled and the
// next tag is waiting there. ERR_FILE_EOF is the good end, with main_resource set; any other value
// is a failure. The result is kept in error, so once it is not OK each later call returns it
// without reading on.
Error ResourceInteractiveLoaderText::poll() {
	if (error != OK) {
		return error;
	}

	if (is_word(pending_tag.name, "ext_resource")) {
		const char *missing = !pending_tag.fields.has("path") ? "Missing 'path' in external resource tag" :
				(!pending_tag.fields.has("type")            ? "Missing 'type' in external resource tag" :
				(!pending_tag.fields.has("id")              ? "Missing 'id' in external resource tag" : nullptr));
		if (missing) {
			error_text = missing;
			_report_parse_error("poll");
			error = ERR_FILE_CORRUPT;
			return error;
		}
		const String type = pending_tag.fields["type"];
		const int id = pending_tag.fields["id"];
		const String path = _resolve_path(pending_tag.fields["path"], localized_path);

		const Ref<Resource> res = ResourceLoader::load(path, type);
		// A missing resource ends the load only if ResourceLoader is set to abort. Otherwise its
		// entry is still recorded below, so that ExtResource( ) knows the id, tries the path again
		// and warns.
		if (res.is_null()) {
			if (ResourceLoader::get_abort_on_missing_resources()) {
				error = ERR_FILE_CORRUPT;
				error_text = "[ext_resource] referenced nonexistent resource at: " + path;
				_report_parse_error("poll");
				return error;
			}
		} else {
			// Holds a reference beyond this call: res ends with it, while ExtResource( ) asks for
			// the path only when a later section names the id.
			held_resources.push_back(res);
		}
		ExternalResourceEntry entry;
		entry.path = path;
		entry.type = type;
		external_resources[id] = entry;

		error = VariantParser::parse_tag(&stream, line, error_text, pending_tag, &callbacks);
		if (error == ERR_FILE_EOF) {
			// Nothing follows the references: there is no resource to hand out.
			error_text = "Unexpected end of file";
			error = ERR_FILE_CORRUPT;
		}
		if (error != OK) {
			_report_parse_error("poll");
		}
		steps_done++;
		return error;
	}

	if (is_word(pending_tag.name, "sub_resource")) {
		if (!pending_tag.fields.has("type") || !pending_tag.fields.has("id")) {
			error_text = !pending_tag.fields.has("type") ? "Missing 'type' in sub-resource tag" : "Missing 'id' in sub-resource tag";
			_report_parse_error("poll");
			error = ERR_FILE_CORRUPT;
			return error;
		}
		const String type = pending_tag.fields["type"];
		const int id = pending_tag.fields["id"];
		const String path = localized_path + "::" + itos(id);

		Ref<Resource> res;
		// A copy already in the cache is used as it is, and held for this load: the load
		// that entered it may let it go meanwhile.
		const Ref<Resource> cached = LoadedResourceCache::get_ref(path);
		if (cached.is_valid()) {
			made_sub_resources[id] = cached;
		} else {
			// A type that is not registered gives null without an attempt to create it, and ends
			// in the same error as a failed creation.
			Object *obj = ClassDB::class_exists(type) ? ClassDB::instance(type) : nullptr;
			if (!obj) {
				error_text = "Can't create sub resource of type: " + type;
				_report_parse_error("poll");
				error = ERR_FILE_CORRUPT;
				return error;
			}
			Resource *r = Object::cast_to<Resource>(obj);
			if (!r) {
				// The object is a bare pointer that no Ref holds yet, so it has to be freed by
				// hand.
				free_object(obj);
				error_text = "Can't create sub resource of type, because not a resource: " + type;
				_report_parse_error("poll");
				error = ERR_FILE_CORRUPT;
				return error;
			}
			res = Ref<Resource>(r);
			held_resources.push_back(res);
			made_sub_resources[id] = res;
			if (!_scripts_trusted()) {
				// _may_set passes these ids on to ResourceLoader. They are needed only when it has
				// to ask, which it does not do while scripts are allowed.
				made_by_file.insert(res->get_instance_id());
			}
		}
		steps_done++;

		while (true) {
			String assign;
			Variant value;
			error = _next_line(assign, value);
			if (error == ERR_FILE_EOF) {
				// A sub-resource cannot end the file: the main section is missing.
				error_text = "Premature end of file while parsing [sub_resource]";
				error = ERR_FILE_CORRUPT;
			}
			if (error != OK) {
				_report_parse_error("poll");
				return error;
			}
			if (assign != String()) {
				// res is null when a cached copy is in use. Its lines are still parsed, to get to
				// the next tag, but not applied, since that copy counts as finished.
				if (res.is_valid() && _may_set(res.ptr(), assign, value)) {
					res->set(assign, value);
				}
			} else if (pending_tag.name != String()) {
				if (res.is_valid()) {
					// Entered in the cache only once whole: another load of this file takes
					// a cached sub-resource as finished. A copy another load entered first
					// keeps the path; this load uses its own.
					ResourceLoader::enter_cache(res, path);
				}
				return OK;
			} else {
				error = ERR_FILE_CORRUPT;
				error_text = "Premature end of file while parsing [sub_resource]";
				_report_parse_error("poll");
				return error;
			}
		}
	}

	if (is_word(pending_tag.name, "resource")) {
		if (scene_file) {
			error_text = "found the 'resource' tag on a scene file!";
			_report_parse_error("poll");
			error = ERR_FILE_CORRUPT;
			return error;
		}
		// The type comes from the header, which open has read, and not from the [resource] tag
		// itself.
		Object *obj = ClassDB::class_exists(resource_type) ? ClassDB::instance(resource_type) : nullptr;
		Resource *r = Object::cast_to<Resource>(obj);
		if (!r) {
			if (obj) {
				free_object(obj);
			}
			error_text = "Can't create main resource of type: " + resource_type;
			_report_parse_error("poll");
			error = ERR_FILE_CORRUPT;
			return error;
		}
		main_resource = Ref<Resource>(r);
		steps_done++;

		while (true) {
			String assign;
			Variant value;
			error = _next_line(assign, value);
			// The end of the file is the good end of this section: only then is the resource
			// complete and entered in the cache, and ERR_FILE_EOF tells the caller that the load
			// is done.
			if (error == ERR_FILE_EOF) {
				// The test and the entry at once: another load of the same file may finish
				// at the same moment.
				ResourceLoader::enter_cache(main_resource, resource_path);
				main_resource->mark_translation_remapped(translation_remapped);
				return error;
			}
			if (error != OK) {
				_report_parse_error("poll");
				return error;
			}
			if (assign != String()) {
				if (_may_set(main_resource.ptr(), assign, value)) {
					main_resource->set(assign, value);
				}
			} else if (pending_tag.name != String()) {
				// The main section has to be the last one, so a tag behind it is refused.
				error = ERR_FILE_CORRUPT;
				error_text = "Extra tag found when parsing main resource file";
				_report_parse_error("poll");
				return error;
			} else {
				// "= value" with no name: not a property line of any resource.
				error = ERR_PARSE_ERROR;
				error_text = "Expected a property name before '='";
				_report_parse_error("poll");
				return error;
			}
		}
	}

	if (is_word(pending_tag.name, "node")) {
		if (!scene_file) {
			error_text = "found the 'node' tag on a resource file!";
			_report_parse_error("poll");
			error = ERR_FILE_CORRUPT;
			return error;
		}
		// Takes in the whole rest of the file, so a scene with three external references and two
		// sub-resources is done at the sixth poll. If null comes back, error has already been set.
		const Ref<PackedScene> packed_scene = _parse_node_tag();
		if (packed_scene.is_null()) {
			return error;
		}
		error = ERR_FILE_EOF;
		main_resource = packed_scene;
		ResourceLoader::enter_cache(main_resource, resource_path);
		return error;
	}

	// Also reached by a [connection] or [editable] tag in front of the first node, since only
	// _parse_node_tag handles those.
	error_text = "Unknown tag in file: " + pending_tag.name;
	_report_parse_error("poll");
	error = ERR_FILE_CORRUPT;
	return error;
}

// Starts with a node tag in pending_tag and runs to the end of the file. The scene state keeps
// names, values and paths in tables, and a node or connection refers to them by index, with -1 for
// a node field that is absent. Each branch leaves the next tag in pending_tag for the next round.
// Null means failure, with error set.
Ref<PackedScene> ResourceInteractiveLoaderText::_parse_node_tag() {
	Ref<PackedScene> packed_scene;
	packed_scene.create_new();
	const Ref<SceneState> state = packed_scene->get_state();
	ParentPaths parents;
	// Kept apart because each holds only eight texts: in a shared one, a node with many properties
	// would push the types out.
	RecentNames types;
	RecentNames property_names;
	RecentNames other_names;
	NodeNames node_names;
	LocalArray<SceneState::NodeData::Property> properties;
	// One for each end of a connection, since each keeps a single path: with one for both,
	// differing "from" and "to" texts would displace each other on every tag.
	RecentPath from_paths;
	RecentPath to_paths;

	while (true) {
		if (is_word(pending_tag.name, "node")) {
			NodeFields fields;
			fields.gather(pending_tag.fields);
			// Stands until a type field is found; a node without one keeps it.
			int type = SceneState::TYPE_FROM_INSTANCE;
			int name = -1;
			int instance = -1;
			int index = -1;
			int parent = -1;
			int owner = -1;

			if (fields.name) {
				name = state->add_name(node_names.get(String(*fields.name)));
			}
			if (fields.parent) {
				parent = state->add_node_path(parents.get(*fields.parent));
			}
			if (fields.type) {
				type = state->add_name(types.get(String(*fields.type)));
			}
			if (fields.instance) {
				instance = state->add_value(*fields.instance);
				// A first node with an instance and no parent makes the scene inherit: the
				// instance becomes the base scene and is cleared, so that the node is not recorded
				// as an instance as well.
				if (state->get_node_count() == 0 && parent == -1) {
					state->set_base_scene(instance);
					instance = -1;
				}
			}
			if (fields.instance_placeholder) {
				const String path = *fields.instance_placeholder;
				const int path_v = state->add_value(path);
				if (state->get_node_count() == 0) {
					error = ERR_FILE_CORRUPT;
					error_text = "Instance Placeholder can't be used for inheritance.";
					_report_parse_error("_parse_node_tag");
					return Ref<PackedScene>();
				}
				// The flag is joined to the value's index, which marks it as the path of a
				// placeholder and not a scene. Coming after the instance field, it wins if a tag
				// has both.
				instance = path_v | SceneState::FLAG_PLACEHOLDER;
			}
			if (fields.owner) {
				owner = state->add_node_path(tag_path(*fields.owner));
			} else if (parent != -1 && !(type == SceneState::TYPE_FROM_INSTANCE && instance == -1)) {
				// Reached when the tag names no owner but has a parent and either a type or an
				// instance. A node with neither keeps -1, and so does one without a parent.
				owner = 0; // The scene's root.
			}
			if (fields.index) {
				index = *fields.index;
			}

			const int node_id = state->add_node(parent, owner, type, name, instance, index);

			if (fields.groups) {
				const Array groups = *fields.groups;
				for (int i = 0; i < groups.size(); i++) {
					state->add_node_group(node_id, state->add_name(other_names.get(String(groups[i]))));
				}
			}

			// The node's properties are gathered and stored in one go, so that its list
			// grows once instead of once per line.
			properties.clear();
			while (true) {
				String assign;
				Variant value;
				error = _next_line(assign, value);
				if (error != OK) {
					if (error != ERR_FILE_EOF) {
						_report_parse_error("_parse_node_tag");
						return Ref<PackedScene>();
					}
					// The end of the file skips the call below the loop, so the last node's
					// properties have to be stored here.
					state->add_node_properties(node_id, properties.ptr(), int(properties.size()));
					return packed_scene;
				}
				if (assign != String()) {
					// No node exists while the file is read, hence the null target. A property
					// that is refused is left out, and reading goes on.
					if (_may_set(nullptr, assign, value)) {
						SceneState::NodeData::Property prop;
						prop.name = state->add_name(property_names.get(assign));
						prop.value = state->add_value(value);
						properties.push_back(prop);
					}
				} else if (pending_tag.name != String()) {
					break;
				}
			}
			state->add_node_properties(node_id, properties.ptr(), int(properties.size()));
		} else if (is_word(pending_tag.name, "connection")) {
			ConnectionFields fields;
			fields.gather(pending_tag.fields);
			const char *missing = !fields.from ? "missing 'from' field from connection tag" :
					(!fields.to                 ? "missing 'to' field from connection tag" :
					(!fields.signal             ? "missing 'signal' field from connection tag" :
					(!fields.method             ? "missing 'method' field from connection tag" : nullptr)));
			if (missing) {
				error = ERR_FILE_CORRUPT;
				error_text = missing;
				return Ref<PackedScene>();
			}
			const NodePath from = from_paths.get(*fields.from);
			const NodePath to = to_paths.get(*fields.to);
			// Held by value, not by reference: the next call to get may overwrite the slot the
			// first one returned.
			const StringName method = other_names.get(String(*fields.method));
			const StringName signal = other_names.get(String(*fields.signal));
			// A connection without flags counts as persistent; binds may be left out too and are
			// then empty.
			const int flags = fields.flags ? int(*fields.flags) : int(Object::CONNECT_PERSIST);
			Array binds;
			if (fields.binds) {
				binds = *fields.binds;
			}
			Vector<int> bind_ints;
			for (int i = 0; i < binds.size(); i++) {
				// The bound values go into the value table, and the connection keeps their indices
				// in the order of the file.
				bind_ints.push_back(state->add_value(binds[i]));
			}
			const int method_idx = state->add_name(method);
			const int signal_idx = state->add_name(signal);
			// Unlike parent paths, the ends of a connection are stored without "." in front: "./A"
			// becomes "A" here, while ParentPaths turns "A" into "./A".
			const int to_idx = state->add_node_path(normalize_node_path(to));
			const int from_idx = state->add_node_path(normalize_node_path(from));
			state->add_connection(from_idx, to_idx, signal_idx, method_idx, flags, bind_ints);

			// A connection has no property lines, so a tag or the end of the file has to come
			// next, and the latter completes the scene.
			error = VariantParser::parse_tag(&stream, line, error_text, pending_tag, &callbacks);
			if (error != OK) {
				if (error != ERR_FILE_EOF) {
					_report_parse_error("_parse_node_tag");
					return Ref<PackedScene>();
				}
				return packed_scene;
			}
		} else if (is_word(pending_tag.name, "editable")) {
			if (!pending_tag.fields.has("path")) {
				error = ERR_FILE_CORRUPT;
				error_text = "missing 'path' field from editable tag";
				_report_parse_error("_parse_node_tag");
				return Ref<PackedScene>();
			}
			state->add_editable_instance(normalize_node_path(tag_path(pending_tag.fields["path"])));

			error = VariantParser::parse_tag(&stream, line, error_text, pending_tag, &callbacks);
			if (error != OK) {
				if (error != ERR_FILE_EOF) {
					_report_parse_error("_parse_node_tag");
					return Ref<PackedScene>();
				}
				return packed_scene;
			}
		} else {
			// Once the first node has been met, only node, connection and editable tags may
			// follow; a [sub_resource] further down is refused.
			error = ERR_FILE_CORRUPT;
			error_text = String();
			_report_parse_error("_parse_node_tag");
			return Ref<PackedScene>();
		}
	}
}

// Reads the header alone and returns the type it states, with "PackedScene" for a scene. An empty
// string stands for every failure; an unknown header tag gives it without a report.
String ResourceInteractiveLoaderText::_recognize(FileAccess *p_file) {
	error = OK;
	line = 1;
	file = p_file;
	stream.set_file(file);
	skip_resources = true;

	VariantParser::Tag tag;
	const Error err = VariantParser::parse_tag(&stream, line, error_text, tag);
	if (err != OK) {
		_report_parse_error("recognize");
		return String();
	}
	if (tag.fields.has("format") && int(tag.fields["format"]) > FORMAT_VERSION) {
		error_text = "Saved with newer format version";
		_report_parse_error("recognize");
		return String();
	}
	if (tag.name == "zv_scene") {
		return "PackedScene";
	}
	if (tag.name != "zv_resource") {
		return String();
	}
	if (!tag.fields.has("type")) {
		error_text = "Missing 'type' field in 'zv_resource' tag";
		_report_parse_error("recognize");
		return String();
	}
	return tag.fields["type"];
}

// ---- Dependency renaming ----

Error ResourceInteractiveLoaderText::_rename_dependencies(FileAccess *p_file, const String &p_path, const Map<String, String> &p_map) {
	open(p_file, true);
	ERR_FAIL_COND_V(error != OK, error);
	skip_resources = true;
	const String base_path = localized_path.get_base_dir();
	// The end of the last reference tag rewritten so far. What lies behind it is copied byte for
	// byte at the end, so the remaining sections keep their text exactly.
	uint64_t tag_end = stream.get_position();

	const String temp_path = p_path + ".depren";
	FileAccess *fw = nullptr;
	Error err = OK;

	// The new file replaces the old one only when it is complete: every failure removes
	// what was written of it.
	auto discard = [&](Error p_err) {
		// Before the first [ext_resource] tag no new file exists, and there is nothing to remove.
		if (fw) {
			fw->close_discarding();
			free_object(fw);
			fw = nullptr;
			DirAccess *dir = DirAccess::create_for_path(temp_path);
			if (dir) {
				dir->remove(temp_path);
				free_object(dir);
			}
		}
		error = p_err;
		return p_err;
	};

	while (true) {
		err = VariantParser::parse_tag(&stream, line, error_text, pending_tag);
		if (err != OK) {
			discard(ERR_FILE_CORRUPT);
			ERR_FAIL_V(error);
		}
		// The first other tag ends the references. It has been read already, but tag_end still
		// lies before it, so the copy below includes it.
		if (pending_tag.name != "ext_resource") {
			if (!fw) {
				return OK; // Nothing refers to other files: the file stays as it is.
			}
			break;
		}

		if (!fw) {
			fw = FileAccess::open(temp_path, FileAccess::WRITE, &err);
			if (!fw) {
				error = ERR_CANT_CREATE;
				ERR_FAIL_V_MSG(ERR_CANT_CREATE, "Could not create the file \"" + temp_path + "\" to rename dependencies in.");
			}
			if (scene_file) {
				fw->store_line("[zv_scene load_steps=" + itos(steps_total) + " format=" + itos(FORMAT_VERSION) + "]\n");
			} else {
				fw->store_line("[zv_resource type=\"" + resource_type.c_escape() + "\" load_steps=" + itos(steps_total) +
						" format=" + itos(FORMAT_VERSION) + "]\n");
			}
		}

		if (!pending_tag.fields.has("path") || !pending_tag.fields.has("id") || !pending_tag.fields.has("type")) {
			discard(ERR_FILE_CORRUPT);
			ERR_FAIL_V(error);
		}

		String path = pending_tag.fields["path"];
		const int id = pending_tag.fields["id"];
		const String type = pending_tag.fields["type"];
		const bool relative = is_relative(path);
		if (relative) {
			path = base_path.plus_file(path).simplify_path();
		}
		const Map<String, String>::Element *renamed = p_map.find(path);
		if (renamed) {
			path = renamed->get();
		}
		// A path that was relative is written back as relative, renamed or not, so the file keeps
		// its style.
		if (relative) {
			path = base_path.relative_path_to_file(path);
			if (path.begins_with("./")) {
				path = path.substr(2);
			}
		}
		fw->store_line("[ext_resource path=\"" + path.c_escape() + "\" type=\"" + type.c_escape() + "\" id=" + itos(id) + "]");
		tag_end = stream.get_position();
	}

	// The stream reads whole blocks ahead, so the file's own position lies beyond the last tag and
	// has to be set back.
	file->seek(tag_end);
	uint8_t c = file->get_8();
	// store_line has already ended the last tag's line, so the old line break is dropped;
	// otherwise an empty line would be added.
	if (c == '\n' && !file->eof_reached()) {
		c = file->get_8();
	}
	// The end shows only after a read past it, so each byte is stored only once the read that gave
	// it is known to have succeeded.
	while (!file->eof_reached()) {
		fw->store_8(c);
		c = file->get_8();
	}
	// The old file has to be closed before it is replaced, which Windows may refuse for an open
	// file. Clearing the pointer keeps the destructor from closing it again.
	file->close();
	free_object(file);
	file = nullptr;
	stream.set_file(nullptr);

	// Write errors, such as a full disk, have to show up here, while the old file is still
	// untouched. From the close below on, discard would find no open file, so later failures
	// remove the temporary one themselves.
	if (fw->flush_and_check() != OK) {
		return discard(ERR_CANT_CREATE);
	}
	fw->close();
	free_object(fw);
	fw = nullptr;

	DirAccess *dir = DirAccess::create_for_path(p_path);
	if (!dir) {
		DirAccess *cleanup = DirAccess::create_for_path(temp_path);
		ERR_FAIL_NULL_V(cleanup, ERR_CANT_CREATE);
		cleanup->remove(temp_path);
		free_object(cleanup);
		ERR_FAIL_V(ERR_CANT_CREATE);
	}
	// rename replaces the target in one step: the old file stays whole until then.
	err = dir->rename(temp_path, p_path);
	if (err != OK) {
		dir->remove(temp_path);
	}
	free_object(dir);
	ERR_FAIL_COND_V_MSG(err != OK, err, "Could not replace \"" + p_path + "\" with its renamed dependencies.");
	return OK;
}

// ---- Loader front ----

Ref<ResourceInteractiveLoader> ResourceFormatLoaderText::load_interactive(const String &p_path, const String &p_original_path,
		Error *r_error) {
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err != OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderText> ria;
	ria.create_new();
	// p_path is only the file that is read. If an original path is given, the cache entry, the
	// sub-resource paths and the relative references all go by that one.
	const String path = !p_original_path.empty() ? p_original_path : p_path;
	ria->localized_path = localize(path);
	ria->resource_path = ria->localized_path;
	// The paths are set first, because open already reports errors and resolves references with
	// them.
	ria->open(f);
	if (r_error) {
		*r_error = ria->error;
	}
	// A loader whose open failed is returned all the same: r_error holds the failure, and poll
	// would return it too.
	return ria;
}

void ResourceFormatLoaderText::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("tscn");
	p_extensions->push_back("tres");
}

void ResourceFormatLoaderText::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	// An empty type asks for both extensions. Otherwise "PackedScene" means scene files and any
	// other type the resource files.
	if (p_type.empty()) {
		get_recognized_extensions(p_extensions);
		return;
	}
	if (p_type == "PackedScene") {
		p_extensions->push_back("tscn");
	} else {
		p_extensions->push_back("tres");
	}
}

bool ResourceFormatLoaderText::handles_type(const String &p_type) const {
	(void)p_type;
	return true;
}

String ResourceFormatLoaderText::get_resource_type(const String &p_path) const {
	const String ext = p_path.get_extension().to_lower();
	// The extension settles a scene without opening it, while a "tres" file names its type only in
	// its header.
	if (ext == "tscn") {
		return "PackedScene";
	}
	if (ext != "tres") {
		return String();
	}
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return String();
	}
	Ref<ResourceInteractiveLoaderText> ria;
	ria.create_new();
	ria->localized_path = localize(p_path);
	ria->resource_path = ria->localized_path;
	// The loader now owns f and closes it when ria goes.
	return ria->_recognize(f);
}

void ResourceFormatLoaderText::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		ERR_FAIL_MSG("Cannot open \"" + p_path + "\" to list its dependencies.");
	}

	Ref<ResourceInteractiveLoaderText> ria;
	ria.create_new();
	ria->localized_path = localize(p_path);
	ria->resource_path = ria->localized_path;
	ria->open(f);
	ria->skip_resources = true;
	const Error error = ria->error;
	ERR_FAIL_COND(error != OK);

	// Open has left the first tag in pending_tag. Only the leading run of [ext_resource] tags is
	// walked, and no resource is loaded for them. On a failure the entries added so far stay in
	// the list.
	while (ria->pending_tag.name == "ext_resource") {
		const VariantParser::Tag &tag = ria->pending_tag;
		if (!tag.fields.has("path") || !tag.fields.has("type") || !tag.fields.has("id")) {
			ria->error = ERR_FILE_CORRUPT;
			ria->error_text = !tag.fields.has("path") ? "Missing 'path' in external resource tag" :
					(!tag.fields.has("type")           ? "Missing 'type' in external resource tag" :
														 "Missing 'id' in external resource tag");
			ria->_report_parse_error("get_dependencies");
			return;
		}
		String entry = ria->_resolve_path(tag.fields["path"], ria->localized_path);
		if (p_add_types) {
			entry += "::" + String(tag.fields["type"]);
		}
		p_dependencies->push_back(entry);

		// Reads the tag behind the reference. The end of the file is an error here, as it is in
		// poll: a main section has to follow the references.
		const Error err = VariantParser::parse_tag(&ria->stream, ria->line, ria->error_text, ria->pending_tag);
		if (err != OK) {
			output_line(ria->error_text + " - " + itos(ria->line));
			ria->error_text = "Unexpected end of file";
			ria->_report_parse_error("get_dependencies");
			ria->error = ERR_FILE_CORRUPT;
			return;
		}
	}
}

Error ResourceFormatLoaderText::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		ERR_FAIL_V_MSG(ERR_CANT_OPEN, "Cannot open \"" + p_path + "\" to rename its dependencies.");
	}

	Ref<ResourceInteractiveLoaderText> ria;
	ria.create_new();
	ria->localized_path = localize(p_path);
	ria->resource_path = ria->localized_path;
	return ria->_rename_dependencies(f, p_path, p_map);
}
