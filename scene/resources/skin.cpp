#include "scene/resources/skin.h"

#include "core/class_db.h"
#include "core/key_index.h"

namespace {

enum BindField {
	FIELD_OTHER,
	FIELD_BONE,
	FIELD_NAME,
	FIELD_POSE,
};

// The third piece of a bind path, ending at the next "/" or at the end.
BindField bind_field(const CharType *p_field) {
	static const char *const words[] = { "bone", "name", "pose" };
	for (int w = 0; w < 3; w++) {
		int i = 0;
		while (i < 4 && p_field[i] == CharType(words[w][i])) {
			i++;
		}
		if (i == 4 && (p_field[4] == 0 || p_field[4] == '/')) {
			return BindField(FIELD_BONE + w);
		}
	}
	return FIELD_OTHER;
}

// Reads "bind/<index>/<field>": the index is the second piece, decimal digits with an
// optional minus sign.
bool read_bind_path(const String &p_name, int &r_index, BindField &r_field) {
	if (!p_name.begins_with("bind/")) {
		return false;
	}
	// An index that is empty or no number names no bind: read as 0 it would overwrite the
	// first one. A negative index is refused by the setters with their own report.
	if (!parse_key_integer(p_name.field_at("/", 1), r_index)) {
		return false;
	}
	const String field = p_name.field_at("/", 2);
	r_field = bind_field(field.c_str());
	return true;
}

} // namespace

void Skin::register_methods() {
	ClassDB::bind_method("set_bind_count", &Skin::set_bind_count);
	ClassDB::bind_method("get_bind_count", &Skin::get_bind_count);
	ClassDB::bind_method("add_bind", &Skin::add_bind);
	ClassDB::bind_method("set_bind_pose", &Skin::set_bind_pose);
	ClassDB::bind_method("get_bind_pose", &Skin::get_bind_pose);
	ClassDB::bind_method("set_bind_name", &Skin::set_bind_name);
	ClassDB::bind_method("get_bind_name", &Skin::get_bind_name);
	ClassDB::bind_method("set_bind_bone", &Skin::set_bind_bone);
	ClassDB::bind_method("get_bind_bone", &Skin::get_bind_bone);
	ClassDB::bind_method("clear_binds", &Skin::clear_binds);
}

void Skin::set_bind_count(int p_size) {
	ERR_FAIL_COND(p_size < 0);
	ERR_FAIL_COND_MSG(p_size > MAX_BINDS,
			"A skin holds at most " + String::from_int64(MAX_BINDS) + " binds, not " + String::from_int64(p_size) + ".");
	binds.resize(p_size);
	binds_data = binds.ptrw();
	bind_count = p_size;
	emit_changed();
}

void Skin::add_bind(int p_bone, const Transform &p_pose) {
	const int index = bind_count;
	set_bind_count(bind_count + 1);
	set_bind_bone(index, p_bone);
	set_bind_pose(index, p_pose);
}

void Skin::set_bind_pose(int p_index, const Transform &p_pose) {
	ERR_FAIL_INDEX(p_index, bind_count);
	binds_data[p_index].pose = p_pose;
	emit_changed();
}

Transform Skin::get_bind_pose(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, bind_count, Transform());
	return binds_data[p_index].pose;
}

void Skin::set_bind_name(int p_index, const StringName &p_name) {
	ERR_FAIL_INDEX(p_index, bind_count);
	binds_data[p_index].name = p_name;
	emit_changed();
}

StringName Skin::get_bind_name(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, bind_count, StringName());
	return binds_data[p_index].name;
}

void Skin::set_bind_bone(int p_index, int p_bone) {
	ERR_FAIL_INDEX(p_index, bind_count);
	binds_data[p_index].bone = p_bone;
	emit_changed();
}

int Skin::get_bind_bone(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, bind_count, -1);
	return binds_data[p_index].bone;
}

void Skin::clear_binds() {
	binds.clear();
	binds_data = nullptr;
	bind_count = 0;
	emit_changed();
}

bool Skin::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "bind_count") {
		set_bind_count(p_value);
		return true;
	}
	int index = 0;
	BindField field = FIELD_OTHER;
	if (!read_bind_path(name, index, field)) {
		return false;
	}
	// Handled also when the index is refused: the path is a bind's.
	switch (field) {
		case FIELD_BONE:
			set_bind_bone(index, p_value);
			return true;
		case FIELD_NAME:
			set_bind_name(index, StringName(String(p_value)));
			return true;
		case FIELD_POSE:
			set_bind_pose(index, p_value);
			return true;
		default:
			return false;
	}
}

bool Skin::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "bind_count") {
		r_ret = bind_count;
		return true;
	}
	int index = 0;
	BindField field = FIELD_OTHER;
	if (!read_bind_path(name, index, field)) {
		return false;
	}
	// A bind outside the list reports through the getter and answers its fallback.
	switch (field) {
		case FIELD_BONE:
			r_ret = get_bind_bone(index);
			return true;
		case FIELD_NAME:
			r_ret = String(get_bind_name(index));
			return true;
		case FIELD_POSE:
			r_ret = get_bind_pose(index);
			return true;
		default:
			return false;
	}
}

void Skin::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "bind_count", PROPERTY_HINT_RANGE, "0,16384,1,or_greater"));
	for (int i = 0; i < bind_count; i++) {
		const String prefix = "bind/" + String::from_int64(i) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name"));
		// A named bind finds its bone by the name: the index stays stored but out of sight.
		p_list->push_back(PropertyInfo(Variant::INT, prefix + "bone", PROPERTY_HINT_RANGE, "0,16384,1,or_greater",
				binds_data[i].name != StringName() ? PROPERTY_USAGE_NOEDITOR : PROPERTY_USAGE_DEFAULT));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prefix + "pose"));
	}
}
