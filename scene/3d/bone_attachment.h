#ifndef ZARVO_BONE_ATTACHMENT_H
#define ZARVO_BONE_ATTACHMENT_H

// A node that follows one bone of its parent skeleton: bound to the bone while inside the
// tree, it takes the bone's global pose as its transform at every skeleton update, and
// its children (a weapon, a collision body) move with it.

#include "scene/3d/spatial.h"

class BoneAttachment : public Spatial {
	ZARVO_CLASS(BoneAttachment, Spatial);

	String bone_name;
	bool bound = false;

	void _check_bind();
	void _check_unbind();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void validate_property(PropertyInfo &p_property) const override;

	void set_bone_name(const String &p_name);
	String get_bone_name() const { return bone_name; }
	bool is_bound() const { return bound; }
};

#endif // ZARVO_BONE_ATTACHMENT_H
