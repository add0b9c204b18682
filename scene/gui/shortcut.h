#ifndef ZARVO_SHORTCUT_H
#define ZARVO_SHORTCUT_H

// One input event that acts as a button's keyboard shortcut. Its resource name is the
// shortcut's name in button tooltips.

#include "core/os/input_event.h"
#include "core/resource.h"

class ShortCut : public Resource {
	ZARVO_CLASS(ShortCut, Resource);

	Ref<InputEvent> shortcut;
	// The stored event when it is exactly a key event (the commonest shortcut), else null:
	// a match then reads the key's fields without a trip through its virtual table, a
	// cache line of the event that nothing else of a match needs. Written with the event,
	// by set_shortcut only.
	const InputEventKey *key = nullptr;

protected:
	static void register_methods();

public:
	void set_shortcut(const Ref<InputEvent> &p_shortcut);
	Ref<InputEvent> get_shortcut() const { return shortcut; }
	bool is_valid() const { return shortcut.is_valid(); }
	// Inline: every button with a shortcut asks this of every unhandled event.
	bool is_shortcut(const Ref<InputEvent> &p_event) const {
		if (key) {
			return key->InputEventKey::shortcut_match(p_event);
		}
		return shortcut.is_valid() && shortcut->shortcut_match(p_event);
	}
	String get_as_text() const;

	ShortCut() = default;
};

#endif // ZARVO_SHORTCUT_H
