#ifndef ZARVO_AREA_H
#define ZARVO_AREA_H

// A region of 3D space that can replace the audio bus of the players inside it and send
// them to a reverb bus. Its shapes and overlap reports come with the physics subsystem.

#include "core/rid.h"
#include "scene/3d/spatial.h"

class Area : public Spatial {
	ZARVO_CLASS(Area, Spatial);

	bool audio_bus_override = false;
	StringName audio_bus = "Master";
	bool use_reverb_bus = false;
	StringName reverb_bus = "Master";
	float reverb_amount = 0.0f;
	float reverb_uniformity = 0.0f;
	RID rid;

protected:
	static void register_methods();

public:
	void set_audio_bus_override(bool p_override) { audio_bus_override = p_override; }
	bool is_overriding_audio_bus() const { return audio_bus_override; }
	void set_audio_bus(const StringName &p_audio_bus) { audio_bus = p_audio_bus; }
	// The name when the audio server has a bus of that name, else "Master".
	StringName get_audio_bus() const;
	void set_use_reverb_bus(bool p_enable) { use_reverb_bus = p_enable; }
	bool is_using_reverb_bus() const { return use_reverb_bus; }
	void set_reverb_bus(const StringName &p_audio_bus) { reverb_bus = p_audio_bus; }
	StringName get_reverb_bus() const;
	void set_reverb_amount(float p_amount) { reverb_amount = p_amount; }
	float get_reverb_amount() const { return reverb_amount; }
	void set_reverb_uniformity(float p_uniformity) { reverb_uniformity = p_uniformity; }
	float get_reverb_uniformity() const { return reverb_uniformity; }

	// The area's handle in the physics server; empty until areas live there.
	RID get_rid() const { return rid; }
};

#endif // ZARVO_AREA_H
