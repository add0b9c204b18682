#ifndef ZARVO_SKIN_H
#define ZARVO_SKIN_H

// The binds of a skinned mesh: for each, the skeleton bone it follows (by index, or by
// name when one is set) and its bind pose. Skeletons refresh their skinning data on
// "changed", which every change of a bind or of the count emits.

#include "core/math/transform.h"
#include "core/resource.h"
#include "core/string_name.h"

class Skin : public Resource {
	ZARVO_CLASS(Skin, Resource);

public:
	// The most binds a skin may have: a count read from a file cannot exhaust memory.
	static constexpr int MAX_BINDS = 1 << 20;

private:
	struct Bind {
		int bone = -1;
		StringName name;
		Transform pose;
	};

	Vector<Bind> binds;
	// The first bind of binds, taken again after every resize so that binds owns its
	// buffer alone and the accessors write in place.
	Bind *binds_data = nullptr;
	int bind_count = 0;

protected:
	static void register_methods();

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void set_bind_count(int p_size);
	int get_bind_count() const { return bind_count; }

	void add_bind(int p_bone, const Transform &p_pose);

	void set_bind_pose(int p_index, const Transform &p_pose);
	Transform get_bind_pose(int p_index) const;
	void set_bind_name(int p_index, const StringName &p_name);
	StringName get_bind_name(int p_index) const;
	void set_bind_bone(int p_index, int p_bone);
	int get_bind_bone(int p_index) const;

	void clear_binds();
};

#endif // ZARVO_SKIN_H
