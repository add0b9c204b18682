#ifndef ZARVO_AREA_2D_H
#define ZARVO_AREA_2D_H

// A region of 2D space that can replace the audio bus of the players inside it. Its
// shapes and overlap reports come with the physics subsystem.

#include "scene/2d/node_2d.h"

class Area2D : public Node2D {
	ZARVO_CLASS(Area2D, Node2D);

	bool audio_bus_override = false;
	StringName audio_bus = "Master";

protected:
	static void register_methods();

public:
	void set_audio_bus_override(bool p_override) { audio_bus_override = p_override; }
	bool is_overriding_audio_bus() const { return audio_bus_override; }
	void set_audio_bus_name(const StringName &p_audio_bus) { audio_bus = p_audio_bus; }
	// The name when the audio server has a bus of that name, else "Master".
	StringName get_audio_bus_name() const;
};

#endif // ZARVO_AREA_2D_H
