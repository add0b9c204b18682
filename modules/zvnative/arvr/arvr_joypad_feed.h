#ifndef ZARVO_ARVR_JOYPAD_FEED_H
#define ZARVO_ARVR_JOYPAD_FEED_H

// Where the native extension's XR controller rows send their buttons and axes. The joypad
// state they feed belongs to the input singleton, which lives in the layer above the
// modules: it hands its entry points over here when it is made and takes them back when
// it goes, so that the modules never call up into it.
struct ARVRJoypadFeed {
	// What the entry points are called on.
	void *target = nullptr;
	// The buttons a joypad has: a button index outside 0 .. button_count - 1 is refused.
	int button_count = 0;
	void (*button)(void *p_target, int p_device, int p_button, bool p_pressed) = nullptr;
	// p_can_be_negative: the source reports -1 .. 1 rather than 0 .. 1.
	void (*axis)(void *p_target, int p_device, int p_axis, float p_value, bool p_can_be_negative) = nullptr;
};

// The feed the rows use from now on; null takes the last one back. The caller keeps the
// record alive while it is in place.
void arvr_zvnative_set_joypad_feed(const ARVRJoypadFeed *p_feed);

#endif // ZARVO_ARVR_JOYPAD_FEED_H
