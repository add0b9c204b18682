#ifndef ZARVO_BOX_CONTAINER_H
#define ZARVO_BOX_CONTAINER_H

// Stacks its children along one axis, "separation" apart, each across the whole box.
// Children that expand share the free space by stretch ratio; one whose share would be
// under its minimum leaves the sharing and keeps its minimum. When nothing is shared
// out, the row is aligned to the beginning, the centre or the end.

#include "scene/gui/container.h"

class MarginContainer;

class BoxContainer : public Container {
	ZARVO_CLASS(BoxContainer, Container);

public:
	enum AlignMode : int32_t {
		ALIGN_BEGIN,
		ALIGN_CENTER,
		ALIGN_END
	};

private:
	bool vertical = false;
	int32_t alignment = ALIGN_BEGIN;
	// Read on every pass and every minimum size.
	const StringName separation_name = "separation";

	void _resort();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// Any value is kept; values other than the three act as ALIGN_BEGIN.
	void set_alignment(int32_t p_align);
	int32_t get_alignment() const { return alignment; }
	bool is_vertical() const { return vertical; }

	// An empty child that takes the free space; first when p_begin is set.
	void add_spacer(bool p_begin);
	// A label with the text, then the control inside a margin container, which is
	// returned (and expands along the box when p_expand is set).
	MarginContainer *add_labelled_child(const String &p_label, Control *p_control, bool p_expand = false);

	Size2 get_minimum_size() const override;

	explicit BoxContainer(bool p_vertical = false);
};

class HBoxContainer : public BoxContainer {
	ZARVO_CLASS(HBoxContainer, BoxContainer);

public:
	HBoxContainer() :
			BoxContainer(false) {}
};

class VBoxContainer : public BoxContainer {
	ZARVO_CLASS(VBoxContainer, BoxContainer);

public:
	VBoxContainer() :
			BoxContainer(true) {}
};

#endif // ZARVO_BOX_CONTAINER_H
