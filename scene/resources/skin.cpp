#include "scene/resources/skin.h"

#include "core/class_db.h"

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
	if (!name.begins_with("bind/")) {
		return false;
	}
	const int index = name.field_at("/", 1).to_int();
	const String what = name.field_at("/", 2);
	// Handled also when the index is refused: the path is a bind's.
	if (what == "bone") {
		set_bind_bone(index, p_value);
		return true;
	}
	if (what == "name") {
		set_bind_name(index, StringName(String(p_value)));
		return true;
	}
	if (what == "pose") {
		set_bind_pose(index, p_value);
		return true;
	}
	return false;
}

bool Skin::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "bind_count") {
		r_ret = bind_count;
		return true;
	}
	if (!name.begins_with("bind/")) {
		return false;
	}
	const int index = name.field_at("/", 1).to_int();
	const String what = name.field_at("/", 2);
	// A bind outside the list reports through the getter and answers its fallback.
	if (what == "bone") {
		r_ret = get_bind_bone(index);
		return true;
	}
	if (what == "name") {
		r_ret = String(get_bind_name(index));
		return true;
	}
	if (what == "pose") {
		r_ret = get_bind_pose(index);
		return true;
	}
	return false;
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
